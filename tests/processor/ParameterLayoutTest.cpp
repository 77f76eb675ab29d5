/*
 * Checks the processor's fourteen host parameters against a table of expected ranges, defaults and
 * texts, and how its parameter state tree is written and read back. Each test gets a fresh
 * processor from the fixture, whose helpers look up a parameter by id, read its live value cell in
 * real units and build "PARAM" children for the trees handed to replaceState. The tests cover the
 * order hosts see, the class of each parameter and text formatting. They also cover the id-sorted
 * order of a fresh tree and what replaceState does with partial, out-of-range, unknown, valueless
 * and differently rooted trees.
 */
#include "processor/LumraAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter in real units: start, end and step give the normalisable range, and
// startText and endText are the texts shown at normalised 0 and 1.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, step, defaultValue;
    const char* label;
    const char* startText;
    const char* endText;
};

// Ranges, defaults and texts as a host sees them, in the order it lists them.
const ParameterRow expectedParameters[] = {
    { "voices", "Voices", 1, 33, 1, 5, "", "1", "33" },
    { "width", "Width", 0, 1, 0.001f, 0.6f, "", "0.000", "1.000" },
    { "timing", "Timing", 0, 30, 0.01f, 8.0f, "ms", "0.00", "30.00" },
    { "lowOctave", "Low Octave", 0, 1, 0.001f, 0.25f, "", "0.000", "1.000" },
    { "voicesMix", "Voices Mix", 0, 1, 0.001f, 1.0f, "", "0.000", "1.000" },
    { "chorus", "Chorus", 0, 1, 0.001f, 0.3f, "", "0.000", "1.000" },
    { "reverb", "Reverb", 0, 1, 0.001f, 0.25f, "", "0.000", "1.000" },
    { "feedback", "Feedback", 0, 1, 0.001f, 0.2f, "", "0.000", "1.000" },
    { "tone", "Tone", -1, 1, 0.001f, 0.0f, "", "-1.000", "1.000" },
    { "characterMix", "Character Mix", 0, 1, 0.001f, 1.0f, "", "0.000", "1.000" },
    { "key", "Key", 0, 11, 1, 0, "", "C", "B" },
    { "scale", "Scale", 0, 4, 1, 0, "", "Major", "Harmonic Minor" },
    { "chord", "Chord", 0, 4, 1, 3, "", "Unison", "Octave Stack" },
    { "harmonyMix", "Harmony Mix", 0, 1, 0.001f, 0.0f, "", "0.000", "1.000" },
};

class ParameterLayoutTest : public ::testing::Test
{
protected:
    LumraAudioProcessor processor;

    // The id must name a parameter of the layout, as the looked-up pointer is dereferenced at
    // once.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.parameters.getParameter (id); }

    // Reads the real value, not the normalised one: after setting voices to 12 this returns 12.0.
    float value (const juce::String& id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Builds a child shaped like those copyState writes; passing a void var leaves out the "value"
    // property, which the valueless-child test relies on.
    static juce::ValueTree param (const juce::String& id, juce::var value)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        if (!value.isVoid())
            child.setProperty ("value", value, nullptr);
        return child;
    }
};
} // namespace

TEST_F (ParameterLayoutTest, HostSeesFourteenParametersInDeclarationOrder)
{
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 14);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);
        // A parameter that is not ranged stops this row, since the range and text checks below
        // need it.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), row.label);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        // The default is stored normalised, so it is converted back before comparing: timing's 8
        // over 0 to 30 is held as about 0.267 and returns as 8.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue);
        // Float texts carry as many decimals as the step has, three for 0.001 and two for 0.01,
        // while choice parameters show their first and last choice names.
        EXPECT_EQ (p->getText (0.0f, 100), row.startText);
        EXPECT_EQ (p->getText (1.0f, 100), row.endText);
    }
}

TEST_F (ParameterLayoutTest, ParameterClassesMatchTheirKinds)
{
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (&parameter ("voices")), nullptr);
    for (auto* id : { "key", "scale", "chord" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (&parameter (id)), nullptr) << id;
    for (auto* id : { "width",
                      "timing",
                      "lowOctave",
                      "voicesMix",
                      "chorus",
                      "reverb",
                      "feedback",
                      "tone",
                      "characterMix",
                      "harmonyMix" })
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&parameter (id)), nullptr) << id;

    // Twelve choices match key's range of 0 to 11 in whole steps.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (parameter ("key")).choices.size(), 12);
}

TEST_F (ParameterLayoutTest, DefaultValueTextsUseTheStepsDecimals)
{
    EXPECT_EQ (parameter ("width").getCurrentValueAsText(), "0.600");
    EXPECT_EQ (parameter ("timing").getCurrentValueAsText(), "8.00");
    EXPECT_EQ (parameter ("voices").getCurrentValueAsText(), "5");
    // Chord's default index 3 reads as its choice name rather than a number.
    EXPECT_EQ (parameter ("chord").getCurrentValueAsText(), "Triad");
}

TEST_F (ParameterLayoutTest, FreshTreeListsEveryParameterInIdOrderAtItsDefault)
{
    const auto tree = processor.parameters.copyState();
    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    ASSERT_EQ (tree.getNumChildren(), 14);

    // The tree lists children alphabetically by id, unlike the declaration order the host sees.
    const char* idOrder[] = { "characterMix", "chord", "chorus", "feedback", "harmonyMix", "key",       "lowOctave",
                              "reverb",       "scale", "timing", "tone",     "voices",     "voicesMix", "width" };

    for (int i = 0; i < 14; ++i)
    {
        const auto child = tree.getChild (i);
        SCOPED_TRACE (idOrder[i]);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        ASSERT_EQ (child.getNumProperties(), 2);
        EXPECT_EQ (child.getPropertyName (0).toString(), "id");
        EXPECT_EQ (child.getPropertyName (1).toString(), "value");
        EXPECT_EQ (child["id"].toString(), idOrder[i]);

        // Every id in the list has a row in the table, so the dereferenced search always finds
        // one.
        const auto& row = *std::find_if (std::begin (expectedParameters),
                                         std::end (expectedParameters),
                                         [&] (auto& r) { return juce::String (r.id) == idOrder[i]; });
        EXPECT_FLOAT_EQ ((float) child["value"], row.defaultValue);
    }
}

TEST_F (ParameterLayoutTest, TreeNamingOneParameterResetsTheRestAndAppendsThemInIdOrder)
{
    // Width and chord are first moved off their defaults (0.9 and 1) so that replacing the state
    // can be seen to return them to 0.6 and 3.
    parameter ("width").setValueNotifyingHost (parameter ("width").convertTo0to1 (0.9f));
    parameter ("chord").setValueNotifyingHost (parameter ("chord").convertTo0to1 (1.0f));

    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (param ("voices", 12), nullptr);
    processor.parameters.replaceState (tree);

    EXPECT_FLOAT_EQ (value ("voices"), 12.0f);
    EXPECT_FLOAT_EQ (value ("width"), 0.6f);
    EXPECT_FLOAT_EQ (value ("chord"), 3.0f);

    const auto state = processor.parameters.copyState();
    ASSERT_EQ (state.getNumChildren(), 14);
    // The named child keeps its place at the front and the thirteen missing ones follow in id
    // order, so characterMix comes second and width last.
    EXPECT_EQ (state.getChild (0)["id"].toString(), "voices");
    EXPECT_EQ (state.getChild (1)["id"].toString(), "characterMix");
    EXPECT_EQ (state.getChild (13)["id"].toString(), "width");
}

TEST_F (ParameterLayoutTest, TakenInValuesAreSnappedAndClampedAndUnknownChildrenKept)
{
    struct Case
    {
        const char* id;
        double given;
        float expected;
    };

    // Voices 40 clamps to 33 and 2.4 snaps to 2; width 0.1234 snaps to its 0.001 step as 0.123,
    // timing 12.345 to its 0.01 step as 12.35; key 12 clamps to 11 and tone -3 to -1.
    const Case cases[] = {
        { "voices", 40.0, 33.0f }, { "voices", 2.4, 2.0f }, { "width", 0.1234, 0.123f },
        { "key", 12.0, 11.0f },    { "tone", -3.0, -1.0f }, { "timing", 12.345, 12.35f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.given));
        juce::ValueTree tree ("PARAMETERS");
        // This child names no parameter, yet it must still be in the next copy.
        tree.appendChild (param ("mystery", 7), nullptr);
        tree.appendChild (param (c.id, c.given), nullptr);
        processor.parameters.replaceState (tree);

        EXPECT_NEAR (value (c.id), c.expected, 1e-5f);
        EXPECT_TRUE (processor.parameters.copyState().getChildWithProperty ("id", "mystery").isValid());
    }
}

TEST_F (ParameterLayoutTest, ChildWithoutValueTakesTheDefaultAndTextValuesAreRead)
{
    // Reverb's range is 0 to 1, so the normalised 0.9 is also its real value, away from its
    // default of 0.25.
    parameter ("reverb").setValueNotifyingHost (0.9f);

    juce::ValueTree tree ("PARAMETERS");
    tree.appendChild (param ("reverb", {}), nullptr);
    // The value is given as a string and is expected to be read as the number 0.75.
    tree.appendChild (param ("feedback", "0.75"), nullptr);
    processor.parameters.replaceState (tree);

    EXPECT_FLOAT_EQ (value ("reverb"), 0.25f);
    EXPECT_FLOAT_EQ (value ("feedback"), 0.75f);
}

TEST_F (ParameterLayoutTest, RootOfAnotherTypeBecomesTheStatesType)
{
    // The replacing tree has no PARAM children; its root type is taken over, and voices still
    // reads its default of 5.
    processor.parameters.replaceState (juce::ValueTree ("SomethingElse"));
    EXPECT_EQ (processor.parameters.state.getType().toString(), "SomethingElse");
    EXPECT_EQ (processor.parameters.copyState().getType().toString(), "SomethingElse");
    EXPECT_FLOAT_EQ (value ("voices"), 5.0f);
}

TEST_F (ParameterLayoutTest, MovingAParameterReachesTheValueCellAndTheNextCopy)
{
    // Timing is set through its normalised form; both the value cell and the next copied tree then
    // hold 21.5 ms.
    parameter ("timing").setValueNotifyingHost (parameter ("timing").convertTo0to1 (21.5f));
    EXPECT_FLOAT_EQ (value ("timing"), 21.5f);
    EXPECT_FLOAT_EQ ((float) processor.parameters.copyState().getChildWithProperty ("id", "timing")["value"], 21.5f);
}
