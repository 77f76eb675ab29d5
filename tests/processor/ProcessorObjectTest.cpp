/*
 * Checks the fixed, host-facing properties of a LumraAudioProcessor that has only been
 * constructed, never prepared or run. It covers the name and tail length, the MIDI and editor
 * flags, the single stereo input and output bus, and which bus layouts it accepts. It also covers
 * the one-program behaviour, the value each raw parameter cell holds right after construction, and
 * that the plug-in factory gives a new object per call. Each test builds its own processor, so no
 * state passes from one test to the next.
 */
#include "processor/LumraAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// Each set in inputs and outputs becomes one bus, in order. An empty vector gives no bus at all on
// that side, which is how the table below expresses "no input bus" and "no output bus".
juce::AudioProcessor::BusesLayout makeLayout (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs)
        layout.inputBuses.add (s);
    for (auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

TEST (ProcessorObject, ReportsItsIdentityAndFixedProperties)
{
    LumraAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "XJ Lumra");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (ProcessorObject, HasOneStereoInputAndOneStereoOutputBus)
{
    LumraAudioProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
}

TEST (ProcessorObject, AcceptsExactlyMonoOrStereoMainOutputsWhateverTheInput)
{
    LumraAudioProcessor processor;

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Only the output side decides: every input variant, including disabled, 5.1 and a missing
    // bus, is accepted. The output must be mono or stereo. discreteChannels (2) has two channels
    // yet is expected to be refused, so the check cannot be a plain channel count.
    const Case cases[] = {
        { "stereo in, stereo out", makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "stereo in, mono out", makeLayout ({ Set::stereo() }, { Set::mono() }), true },
        { "mono in, stereo out", makeLayout ({ Set::mono() }, { Set::stereo() }), true },
        { "disabled in, mono out", makeLayout ({ Set::disabled() }, { Set::mono() }), true },
        { "5.1 in, stereo out", makeLayout ({ Set::create5point1() }, { Set::stereo() }), true },
        { "no input bus, stereo out", makeLayout ({}, { Set::stereo() }), true },
        { "stereo in, 5.1 out", makeLayout ({ Set::stereo() }, { Set::create5point1() }), false },
        { "stereo in, disabled out", makeLayout ({ Set::stereo() }, { Set::disabled() }), false },
        { "stereo in, no output bus", makeLayout ({ Set::stereo() }, {}), false },
        { "stereo in, discrete 2 out", makeLayout ({ Set::stereo() }, { Set::discreteChannels (2) }), false },
    };

    // Streaming the case name labels any failing expectation with the layout that caused it.
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (ProcessorObject, HasASingleUnnamedProgram)
{
    LumraAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program 3 does not exist; the current program is expected to stay 0 rather than follow the
    // request.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    // Index 7 is past the single program and still yields an empty name rather than failing.
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
    // Renaming has no effect: the name read back afterwards is still empty.
    processor.changeProgramName (0, "Renamed");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
}

TEST (ProcessorObject, RawValueCellsAreSetAndReadTheDefaultsRightAfterConstruction)
{
    LumraAudioProcessor processor;

    // These are plain, unnormalised values, as getRawParameterValue returns them; "voices" 5 and
    // "timing" 8 lie outside 0..1, which normalised values could not. The table lists all 14
    // parameter ids.
    const std::pair<const char*, float> defaults[] = {
        { "voices", 5 },    { "width", 0.6f },   { "timing", 8 },      { "lowOctave", 0.25f }, { "voicesMix", 1 },
        { "chorus", 0.3f }, { "reverb", 0.25f }, { "feedback", 0.2f }, { "tone", 0 },          { "characterMix", 1 },
        { "key", 0 },       { "scale", 0 },      { "chord", 3 },       { "harmonyMix", 0 },
    };

    for (const auto& [id, value] : defaults)
    {
        auto* cell = processor.parameters.getRawParameterValue (id);
        // Asserting first stops this test on an unknown id, before the null cell would be
        // dereferenced.
        ASSERT_NE (cell, nullptr) << id;
        EXPECT_FLOAT_EQ (cell->load(), value) << id;
    }
}

TEST (ProcessorObject, FactoryMakesAFreshProcessorEachTime)
{
    // The factory hands back an owning raw pointer; the unique_ptr deletes each processor when the
    // test ends.
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());

    // The dynamic_cast proves the factory builds the concrete processor type, not just some
    // AudioProcessor.
    ASSERT_NE (dynamic_cast<LumraAudioProcessor*> (first.get()), nullptr);
    ASSERT_NE (first.get(), second.get());
    EXPECT_EQ (second->getName(), "XJ Lumra");
}
