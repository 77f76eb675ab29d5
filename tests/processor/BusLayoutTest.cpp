#include "SignalChainTestHelpers.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

// The host tells the layout; its buffer is as wide as the wider bus, and a channel that no input
// feeds may hold anything.

using namespace SignalChainTestHelpers;

namespace
{
constexpr double fs = 44100.0;
constexpr int blockSize = 512;
constexpr size_t total = 172 * (size_t) blockSize; // whole blocks, 2 s

struct Layout
{
    juce::AudioChannelSet in, out;
};

const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
const auto disabled = juce::AudioChannelSet::disabled();

struct Settings
{
    const char* name;
    std::initializer_list<Setting> values;
};

// Feedback stays below the point where the echo holds itself above the input: the level matching
// then brings the output to the input's level, which a test below relies on.
const Settings settingsTable[] = {
    { "defaults", {} },
    { "every effect on",
      { { "voices", 33.0f },
        { "harmonyMix", 1.0f },
        { "lowOctave", 1.0f },
        { "chorus", 1.0f },
        { "reverb", 1.0f },
        { "feedback", 0.5f } } },
    { "wide, half dry",
      { { "width", 1.0f }, { "voicesMix", 0.5f }, { "characterMix", 0.5f }, { "chorus", 1.0f }, { "reverb", 1.0f } } },
    { "dry", { { "voicesMix", 0.0f }, { "characterMix", 0.0f } } },
};

using Channels = std::vector<std::vector<float>>;

/** Runs the inputs (one signal per input channel of the layout) through a processor with that
    layout as a host does: a buffer as wide as the wider bus, and loud noise that the processor must
    never take in wherever no input feeds a channel. Returns every channel of the buffer. */
Channels render (const Layout& layout, std::initializer_list<Setting> settings, const Channels& inputs)
{
    LumraAudioProcessor processor;
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout.in);
    buses.outputBuses.add (layout.out);
    EXPECT_TRUE (processor.setBusesLayout (buses));
    EXPECT_EQ (processor.getTotalNumInputChannels(), (int) inputs.size());

    setParameters (processor, settings);
    processor.prepareToPlay (fs, blockSize);

    const auto numChannels = juce::jmax (layout.in.size(), layout.out.size());
    Channels channels (inputs);
    for (auto c = inputs.size(); c < (size_t) numChannels; ++c)
        channels.push_back (noise (total, 0.9f, 1000 + (juce::int64) c));

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < total; start += blockSize)
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data() + start, blockSize);

        processor.processBlock (buffer, midi);

        for (int c = 0; c < numChannels; ++c)
            std::copy (buffer.getReadPointer (c),
                       buffer.getReadPointer (c) + blockSize,
                       channels[(size_t) c].begin() + (long) start);
    }

    return channels;
}
} // namespace

TEST (BusLayout, EachLayoutSoundsLikeItsStereoOrMonoCounterpart)
{
    // Mono inputs against the same voice on both inputs, disabled inputs against silence: the
    // output channels must match sample for sample.
    const auto voice = sungA3 (total, fs, 0.1);
    const std::vector<float> silence (total, 0.0f);

    struct Case
    {
        const char* name;
        Layout layout;
        Channels inputs;
        Layout reference;
        Channels referenceInputs;
    };

    const Case cases[] = {
        { "mono in, stereo out", { mono, stereo }, { voice }, { stereo, stereo }, { voice, voice } },
        { "stereo in, mono out", { stereo, mono }, { voice, voice }, { mono, mono }, { voice } },
        { "disabled in, stereo out", { disabled, stereo }, {}, { stereo, stereo }, { silence, silence } },
        { "disabled in, mono out", { disabled, mono }, {}, { mono, mono }, { silence } },
    };

    for (const auto& settings : settingsTable)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", " << settings.name);
            const auto out = render (c.layout, settings.values, c.inputs);
            const auto expected = render (c.reference, settings.values, c.referenceInputs);

            for (int channel = 0; channel < c.layout.out.size(); ++channel)
                EXPECT_EQ (out[(size_t) channel], expected[(size_t) channel]) << "output " << channel;
        }
}

TEST (BusLayout, AMonoOutputCarriesEitherInputAtTheMatchedLevel)
{
    // The level follower matches the mono output to the chain's mono input, the mean of the two
    // inputs: half the voice when it is on one input alone, whichever that is. It matches powers
    // smoothed over 300 ms, while the beating voices and the echo move the chain's level faster
    // than that, so the gain lags: 0.6 dB at most here. The soft clip takes 0.05 dB. The two sides
    // differ only in the dry part of the blend and in the chorus and reverb lines, which carry
    // noise at the same power on either side.
    constexpr double toleranceDb = 1.0, sidesToleranceDb = 0.05;

    const auto voice = noise (total, 0.35f, 7);
    const std::vector<float> silence (total, 0.0f);
    const auto expectedDb = 20.0 * std::log10 (0.5 * SignalAnalysis::rms (voice.data(), total));

    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);
        double levelsDb[2] {};

        for (const auto side : { 0, 1 })
        {
            const auto out = render ({ stereo, mono },
                                     settings.values,
                                     side == 0 ? Channels { voice, silence } : Channels { silence, voice });

            // From 1 s on the follower has settled on the steady noise.
            const auto settled = total / 2;
            levelsDb[side] = 20.0 * std::log10 (SignalAnalysis::rms (out[0].data() + settled, total - settled));
            EXPECT_NEAR (levelsDb[side], expectedDb, toleranceDb) << "voice on input " << side + 1;

            // The second channel is the right input's alone: the processor leaves it as it was.
            EXPECT_EQ (out[1], side == 0 ? silence : voice) << "voice on input " << side + 1;
        }

        EXPECT_NEAR (levelsDb[0], levelsDb[1], sidesToleranceDb);
    }
}
