/*
 * Checks MusicalContext's defaults and scaleStepInterval, which gives the semitones from a sung
 * note, taken at its nearest scale degree, to the degree a number of steps away. Table-driven
 * cases each build a fresh context and compare exact float results. Sweeps cover unison and
 * octaves over every key and scale, including scale indices outside 0..4. They also check that
 * notes of the key sung up to 49 cents off pitch keep the in-tune interval.
 */
#include "engine/MusicalContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
// key is a pitch class, midiNote may be fractional, steps may be negative, and what labels a
// failure.
struct IntervalCase
{
    int key;
    int scale;
    float midiNote;
    int steps;
    float expected;
    const char* what;
};

// The array reference lets the size be deduced; each case gets a fresh context, so chord stays at
// its default.
template <size_t numCases>
void expectIntervals (const IntervalCase (&cases)[numCases])
{
    for (const auto& c : cases)
    {
        MusicalContext context;
        context.key = c.key;
        context.scale = c.scale;
        context.midiNote = c.midiNote;
        // Exact float comparison: the intervals must come out as whole semitones.
        EXPECT_EQ (scaleStepInterval (context, c.steps), c.expected) << c.what;
    }
}
} // namespace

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
    // Traced example: E (64) in C major is degree 2, and two steps up is G, 3 semitones. A note
    // halfway between two degrees takes the lower one.
    const IntervalCase cases[] = {
        { 0, 0, 64.0f, 2, 3.0f, "E up a third to G" },
        { 0, 0, 64.0f, 4, 7.0f, "E up a fifth to B" },
        { 0, 0, 64.0f, 7, 12.0f, "E up an octave" },
        { 0, 0, 60.0f, 2, 4.0f, "C up to E" },
        { 0, 0, 60.0f, 4, 7.0f, "C up to G" },
        { 0, 0, 62.0f, 2, 3.0f, "D up to F" },
        { 0, 0, 71.0f, 4, 6.0f, "B up across the octave to F" },
        { 0, 0, 61.0f, 2, 4.0f, "C# ties between C and D: C wins" },
        { 0, 0, 66.0f, 2, 4.0f, "F# ties between F and G: F wins" },
        { 9, 1, 60.0f, 2, 4.0f, "A minor: C up to E" },
        { 9, 1, 60.0f, 4, 7.0f, "A minor: C up to G" },
        { 0, 0, 59.0f, 0, 0.0f, "negative remainder wraps to B" },
        { 0, 0, 59.0f, 2, 3.0f, "B up to D" },
        { 0, 0, 60.0f, -2, -3.0f, "C down two steps to A" },
        { 0, 0, 60.0f, -7, -12.0f, "C down an octave" },
        { 0, 0, 64.0f, -9, -16.0f, "E down nine steps to the C below the octave" },
        { 0, 7, 64.0f, 2, 3.0f, "scale 7 reads as Major" },
        { 0, -1, 63.0f, 2, 3.0f, "scale -1 reads as Major (D# ties: D up to F)" },
        { 0, 4, 68.0f, 1, 3.0f, "Harmonic Minor: A flat up to B" },
        { 0, 2, 69.0f, 2, 3.0f, "Dorian: A up to C" },
        { 0, 3, 70.0f, 2, 4.0f, "Mixolydian: B flat up to D" },
    };

    expectIntervals (cases);
}

TEST (ScaleStepInterval, MatchesANoteJustBelowTheTonicToTheTonicAnOctaveUp)
{
    // In C# the remainder of a note one float step below C# is so small that adding 12 rounds
    // it to exactly 12.
    const float justBelowCSharp = std::nextafter (1.0f, 0.0f);

    // 71.9 is 11.9 semitones above C, nearer the next C than B, so it counts as the tonic and a
    // third up is 4; 71.5 ties and goes to B.
    const IntervalCase cases[] = {
        { 0, 0, 71.9f, 2, 4.0f, "C sung flat in Major: up a third to E, not D#" },
        { 0, 0, 71.9f, 4, 7.0f, "C sung flat in Major: up a fifth to G, not F#" },
        { 0, 1, 71.9f, 2, 3.0f, "C sung flat in Natural Minor: up to E flat, not E" },
        { 0, 4, 71.9f, 4, 7.0f, "C sung flat in Harmonic Minor: up to G, not F#" },
        { 0, 0, 71.5f, 2, 3.0f, "half-way between B and C ties: B wins, up to D" },
        { 0, 0, 71.6f, 4, 7.0f, "nearer C than B: the tonic, up to G" },
        { 0, 1, 70.9f, 2, 4.0f, "Natural Minor: nearer B flat than C, up to D" },
        { 1, 0, justBelowCSharp, 2, 4.0f, "a remainder rounding to exactly 12 is the tonic: C# up to F" },
    };

    expectIntervals (cases);
}

TEST (ScaleStepInterval, NoStepsIsUnisonAndSevenStepsAnOctaveEverywhere)
{
    // Scales -1 and 5 lie outside the table on both sides, and the 0.37 step hits many fractional
    // notes between 30 and 90.
    for (int scale = -1; scale <= 5; ++scale)
    {
        for (int key = 0; key < 12; ++key)
        {
            for (float note = 30.0f; note < 90.0f; note += 0.37f)
            {
                // Aggregate order is key, scale, chord, midiNote.
                const MusicalContext context { key, scale, 3, note };
                // ASSERT stops at the first failure rather than flooding output across thousands
                // of iterations.
                ASSERT_EQ (scaleStepInterval (context, 0), 0.0f) << scale << " " << key << " " << note;
                ASSERT_EQ (scaleStepInterval (context, 7), 12.0f) << scale << " " << key << " " << note;
                ASSERT_EQ (scaleStepInterval (context, -7), -12.0f) << scale << " " << key << " " << note;
            }
        }
    }
}

TEST (ScaleStepInterval, KeepsTheHarmonyOfEveryNoteOfTheKeyInTheKeyWhenSungOffPitch)
{
    // Every note of the key from E2 to C6, in every key, scale and chord, sung in tune or up to 49
    // cents either way: each voice's harmony note (the sung note plus its interval) lies in the
    // key, and it is the one the note sung in tune gets, so drifting and vibrato never move it.
    const float centsOff[] = { -49.0f, -25.0f, -10.0f, -0.1f, 0.1f, 10.0f, 25.0f, 49.0f };

    for (int key = 0; key < 12; ++key)
    {
        for (int scale = 0; scale < 5; ++scale)
        {
            const auto* const table = scaleTables[scale];
            const auto inKey = [&] (int note)
            {
                // The double modulo keeps the pitch class in 0..11 even when note minus key is
                // negative.
                const int pitchClass = ((note - key) % 12 + 12) % 12;
                return std::find (table, table + 7, pitchClass) != table + 7;
            };

            for (int note = 40; note <= 84; ++note)
            {
                if (!inKey (note))
                    continue;

                for (int chord = 0; chord < 5; ++chord)
                {
                    for (const int steps : chordSteps[chord])
                    {
                        // The in-tune interval must land the harmony note in the key as well.
                        const float inTune = scaleStepInterval ({ key, scale, chord, (float) note }, steps);
                        ASSERT_TRUE (inKey (note + (int) inTune)) << key << " " << scale << " " << note << " " << steps;

                        for (const float cents : centsOff)
                        {
                            const MusicalContext context { key, scale, chord, (float) note + cents / 100.0f };
                            // Every detuned version must match the in-tune interval exactly, so
                            // vibrato within ±49 cents never changes the harmony.
                            ASSERT_EQ (scaleStepInterval (context, steps), inTune)
                                << "key " << key << ", scale " << scale << ", note " << note << ", " << cents
                                << " cents, " << steps << " steps";
                        }
                    }
                }
            }
        }
    }
}
