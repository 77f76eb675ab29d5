#include "engine/MusicalContext.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (MusicalContext, StartsOnMiddleCInCMajorWithATriad)
{
    const MusicalContext context;
    EXPECT_EQ (context.key, 0);
    EXPECT_EQ (context.scale, 0);
    EXPECT_EQ (context.chord, 3);
    EXPECT_EQ (context.midiNote, 60.0f);
}

TEST (ScaleStepInterval, CountsSemitonesFromTheNearestDegree)
{
    struct Case
    {
        int key;
        int scale;
        float midiNote;
        int steps;
        float expected;
        const char* what;
    };

    const float justBelowCSharp = std::nextafter (1.0f, 0.0f);

    const Case cases[] = {
        { 0, 0, 64.0f, 2, 3.0f, "E up a third to G" },
        { 0, 0, 64.0f, 4, 7.0f, "E up a fifth to B" },
        { 0, 0, 64.0f, 7, 12.0f, "E up an octave" },
        { 0, 0, 60.0f, 2, 4.0f, "C up to E" },
        { 0, 0, 60.0f, 4, 7.0f, "C up to G" },
        { 0, 0, 62.0f, 2, 3.0f, "D up to F" },
        { 0, 0, 71.0f, 4, 6.0f, "B up across the octave to F" },
        { 0, 0, 61.0f, 2, 4.0f, "C# ties between C and D: C wins" },
        { 0, 0, 66.0f, 2, 4.0f, "F# ties between F and G: F wins" },
        { 0, 0, 71.9f, 2, 3.0f, "just below the tonic matches B, not the C above" },
        { 0, 1, 71.9f, 2, 4.0f, "the same note in Natural Minor matches B flat" },
        { 9, 1, 60.0f, 2, 4.0f, "A minor: C up to E" },
        { 9, 1, 60.0f, 4, 7.0f, "A minor: C up to G" },
        { 0, 0, 59.0f, 0, 0.0f, "negative remainder wraps to B" },
        { 0, 0, 59.0f, 2, 3.0f, "B up to D" },
        { 0, 0, 60.0f, -2, -3.0f, "C down two steps to A" },
        { 0, 0, 60.0f, -7, -12.0f, "C down an octave" },
        { 0, 0, 64.0f, -9, -16.0f, "E down nine steps to the C below the octave" },
        { 1, 0, justBelowCSharp, 2, 3.0f, "a remainder rounding to exactly 12 matches the top degree" },
        { 0, 7, 64.0f, 2, 3.0f, "scale 7 reads as Major" },
        { 0, -1, 63.0f, 2, 3.0f, "scale -1 reads as Major (D# ties: D up to F)" },
        { 0, 4, 68.0f, 1, 3.0f, "Harmonic Minor: A flat up to B" },
        { 0, 2, 69.0f, 2, 3.0f, "Dorian: A up to C" },
        { 0, 3, 70.0f, 2, 4.0f, "Mixolydian: B flat up to D" },
    };

    for (const auto& c : cases)
    {
        MusicalContext context;
        context.key = c.key;
        context.scale = c.scale;
        context.midiNote = c.midiNote;
        EXPECT_EQ (scaleStepInterval (context, c.steps), c.expected) << c.what;
    }
}

TEST (ScaleStepInterval, NoStepsIsUnisonAndSevenStepsAnOctaveEverywhere)
{
    for (int scale = -1; scale <= 5; ++scale)
    {
        for (int key = 0; key < 12; ++key)
        {
            for (float note = 30.0f; note < 90.0f; note += 0.37f)
            {
                const MusicalContext context { key, scale, 3, note };
                ASSERT_EQ (scaleStepInterval (context, 0), 0.0f) << scale << " " << key << " " << note;
                ASSERT_EQ (scaleStepInterval (context, 7), 12.0f) << scale << " " << key << " " << note;
                ASSERT_EQ (scaleStepInterval (context, -7), -12.0f) << scale << " " << key << " " << note;
            }
        }
    }
}
