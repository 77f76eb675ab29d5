#include "SignalChainTestHelpers.h"
#include "processor/FeedbackEcho.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace SignalChainTestHelpers;

namespace
{
constexpr double c4 = 261.6255653005986; // MIDI note 60
constexpr double e4 = 329.6275569128699; // MIDI note 64

double semitonesAbove (double frequency, double semitones) { return frequency * std::pow (2.0, semitones / 12.0); }

// The chain reduced to the dry signal: no voices, no effects.
const std::initializer_list<Setting> dryOnly { { "voicesMix", 0.0f }, { "characterMix", 0.0f } };

// Voices blend unchanged into the output, and only the plain echo in the effects.
const std::initializer_list<Setting> dryPlusEcho {
    { "voices", 1.0f }, { "harmonyMix", 0.0f }, { "voicesMix", 0.0f },    { "chorus", 0.0f },
    { "reverb", 0.0f }, { "feedback", 0.0f },   { "characterMix", 1.0f },
};

juce::AudioBuffer<float> makeBuffer (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return buffer;
}

constexpr double triadRate = 44100.0;

// A sung-like tone rich in harmonics (a falling sawtooth-like spectrum, as a voice has), through the
// whole chain with three voices on a triad in C major. Returns the mid signal of the last two
// seconds: long enough to average out the chorus sweep and the shifters' grains.
std::vector<float> renderTriadInCMajor (double fundamental)
{
    LumraAudioProcessor processor;
    setParameters (processor,
                   { { "harmonyMix", 1.0f },
                     { "voicesMix", 1.0f },
                     { "chord", 3.0f },
                     { "voices", 3.0f },
                     { "key", 0.0f },
                     { "scale", 0.0f },
                     { "lowOctave", 0.0f } });
    processor.prepareToPlay (triadRate, 512);

    const auto total = (size_t) (4.0 * triadRate);
    std::vector<float> voice (total, 0.0f);
    for (int harmonic = 1; harmonic <= 8; ++harmonic)
    {
        const auto partial =
            SignalAnalysis::sine (total, fundamental * harmonic, triadRate, 0.2 / harmonic, 0.3 * harmonic);
        for (size_t i = 0; i < total; ++i)
            voice[i] += partial[i];
    }

    const auto out = process (processor, { voice, voice }, 512);

    std::vector<float> mid (88200);
    for (size_t i = 0; i < mid.size(); ++i)
    {
        const auto j = total - mid.size() + i;
        mid[i] = 0.5f * (out.left[j] + out.right[j]);
    }
    return mid;
}

// The chord notes (semitones above the sung pitch) must show as peaks on their pitch, and every
// other listed note must stay 20 dB below the weakest of them.
void expectChordAbove (const std::vector<float>& mid,
                       double sung,
                       std::initializer_list<std::pair<const char*, double>> chordNotes,
                       std::initializer_list<double> otherNotes)
{
    // A shifter's taps jump back by its whole buffer (8 + 2 x 55 ms = 4859 samples here), each once
    // every bufferLength / (ratio - 1) samples; the crossfades turn the jumps into a phase drift
    // that puts the strongest line of a shifted tone up to one jump rate, (ratio - 1) x fs /
    // bufferLength Hz, away from ratio x f. On top of that the voices are spread by -4, 0 and +4
    // cents, and the chorus sweep and the analysis add a little more.
    constexpr double bufferLength = 4859.0;
    double weakestPeak = 1.0;

    for (const auto& [name, semitones] : chordNotes)
    {
        const auto note = semitonesAbove (sung, semitones);
        const auto jumpRate = (note / sung - 1.0) * triadRate / bufferLength;
        const auto tolerance = SignalAnalysis::cents (note + jumpRate, note) + 4.0 + 4.0;
        const auto found = SignalAnalysis::strongestFrequency (
            mid.data(), mid.size(), triadRate, semitonesAbove (note, -0.45), semitonesAbove (note, 0.45), 0.5);
        EXPECT_NEAR (SignalAnalysis::cents (found, note), 0.0, tolerance) << name << " at " << found;
        weakestPeak = std::min (weakestPeak, SignalAnalysis::toneAmplitude (mid.data(), mid.size(), found, triadRate));
    }

    for (const auto semitones : otherNotes)
    {
        const auto level =
            SignalAnalysis::toneAmplitude (mid.data(), mid.size(), semitonesAbove (sung, semitones), triadRate);
        EXPECT_LT (level, 0.1 * weakestPeak) << semitones << " semitones above the sung note";
    }
}
} // namespace

TEST (SignalChain, ZeroSampleBlocksChangeNothing)
{
    LumraAudioProcessor withEmptyBlocks, reference;
    for (auto* p : { &withEmptyBlocks, &reference })
        p->prepareToPlay (44100.0, 256);

    const Stereo signal { noise (2048, 0.5f, 1), noise (2048, 0.5f, 2) };
    const auto firstHalf = Stereo { { signal.left.begin(), signal.left.begin() + 1024 },
                                    { signal.right.begin(), signal.right.begin() + 1024 } };
    const auto secondHalf = Stereo { { signal.left.begin() + 1024, signal.left.end() },
                                     { signal.right.begin() + 1024, signal.right.end() } };

    process (withEmptyBlocks, firstHalf, 256);
    process (reference, firstHalf, 256);

    // A parameter change arrives with an empty block; its ramp must start with the next real block.
    for (auto* p : { &withEmptyBlocks, &reference })
        setParameters (*p, { { "characterMix", 0.3f }, { "voices", 9.0f }, { "chord", 4.0f } });

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    withEmptyBlocks.processBlock (empty, midi);
    withEmptyBlocks.processBlock (empty, midi);

    const auto a = process (withEmptyBlocks, secondHalf, 256);
    const auto b = process (reference, secondHalf, 256);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (SignalChain, DrySettingsGiveTheSoftClippedInputExactly)
{
    // Input and output powers are the same numbers, so the level match is exactly 1 and the
    // output is tanh of the input, whatever the channel count.
    for (const int numChannels : { 1, 2, 3 })
    {
        SCOPED_TRACE (numChannels);
        LumraAudioProcessor processor;
        setParameters (processor, dryOnly);
        processor.prepareToPlay (48000.0, 480);

        std::vector<std::vector<float>> input;
        for (int c = 0; c < numChannels; ++c)
            input.push_back (noise (480, 2.0f, 10 + c));

        juce::MidiBuffer midi;
        for (int block = 0; block < 20; ++block)
        {
            auto buffer = makeBuffer (input);
            processor.processBlock (buffer, midi);

            for (int c = 0; c < juce::jmin (2, numChannels); ++c)
                for (int i = 0; i < 480; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), std::tanh (input[(size_t) c][(size_t) i])) << c << " " << i;

            if (numChannels == 3)
            {
                for (int i = 0; i < 480; ++i)
                    ASSERT_EQ (buffer.getSample (2, i), input[2][(size_t) i]);
            }
        }
    }
}

TEST (SignalChain, ChannelsBeyondTheSecondAreNeitherReadNorWritten)
{
    LumraAudioProcessor stereo, threeChannels;
    for (auto* p : { &stereo, &threeChannels })
    {
        setParameters (*p, { { "harmonyMix", 0.7f }, { "reverb", 0.8f }, { "feedback", 0.6f } });
        p->prepareToPlay (44100.0, 512);
    }

    juce::MidiBuffer midi;
    for (int block = 0; block < 30; ++block)
    {
        const auto l = noise (512, 0.4f, 100 + block), r = noise (512, 0.4f, 200 + block);
        const auto third = noise (512, 5.0f, 300 + block);
        auto a = makeBuffer ({ l, r });
        auto b = makeBuffer ({ l, r, third });
        stereo.processBlock (a, midi);
        threeChannels.processBlock (b, midi);

        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
            ASSERT_EQ (a.getSample (1, i), b.getSample (1, i));
            ASSERT_EQ (b.getSample (2, i), third[(size_t) i]);
        }
    }
}

TEST (SignalChain, MonoBufferCarriesTheMeanOfBothSidesOfTheChain)
{
    // A mono buffer runs the chain with channel 0 on both sides and writes gain x the mean of the
    // two outputs; a stereo buffer with that channel on both sides gives the two outputs themselves,
    // with the same gain (the level follower sees the same input).
    LumraAudioProcessor mono, stereo;
    for (auto* p : { &mono, &stereo })
    {
        setParameters (*p, { { "harmonyMix", 0.5f }, { "width", 1.0f }, { "chorus", 0.8f } });
        p->prepareToPlay (44100.0, 512);
    }

    const auto input = noise (44100, 0.2f, 7);
    const auto monoOut = process (mono, { input, {} }, 512, 1);
    const auto stereoOut = process (stereo, { input, input }, 512);

    double difference = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto expected =
            0.5 * (std::atanh ((double) stereoOut.left[i]) + std::atanh ((double) stereoOut.right[i]));
        ASSERT_NEAR (std::atanh ((double) monoOut.left[i]), expected, 1.0e-5) << i;
        difference = std::max (difference, std::abs ((double) stereoOut.left[i] - stereoOut.right[i]));
    }
    EXPECT_GT (difference, 0.01); // the two sides really differ, so the mean is not trivial
}

TEST (SignalChain, FeedsTheDetectorOnlyAboveAHarmonyMixOfOneThousandth)
{
    // One voice, a third above the sung degree. A sung E locks the note on E and the third is G; an
    // unfed detector leaves the note at its start, C, whose third is E, so the voice sings G#.
    constexpr double fs = 44100.0;
    const auto g4 = semitonesAbove (e4, 3.0), gSharp4 = semitonesAbove (e4, 4.0);

    for (const auto& [harmonyMix, detectorFed] : { std::pair { 0.001f, false }, std::pair { 0.002f, true } })
    {
        SCOPED_TRACE (harmonyMix);
        LumraAudioProcessor processor;
        setParameters (processor,
                       { { "harmonyMix", harmonyMix },
                         { "voices", 1.0f },
                         { "width", 0.0f },
                         { "lowOctave", 0.0f },
                         { "chord", 1.0f },
                         { "voicesMix", 1.0f },
                         { "characterMix", 0.0f } });
        processor.prepareToPlay (fs, 512);

        const auto tone = SignalAnalysis::sine ((size_t) (2.5 * fs), e4, fs, 0.3);
        const auto out = process (processor, { tone, tone }, 512);

        const auto* tail = out.left.data() + out.left.size() - 44100;
        const auto atG = SignalAnalysis::toneAmplitude (tail, 44100, g4, fs);
        const auto atGSharp = SignalAnalysis::toneAmplitude (tail, 44100, gSharp4, fs);

        if (detectorFed)
            EXPECT_GT (atG, 10.0 * atGSharp) << atG << " " << atGSharp;
        else
            EXPECT_GT (atGSharp, 10.0 * atG) << atG << " " << atGSharp;

        EXPECT_GT (std::max (atG, atGSharp), 1.0e-4);
    }
}

TEST (SignalChain, ParameterChangesRampLinearlyOverTwentyMilliseconds)
{
    // DC of 0.5 and 0.25 with the plain echo: once the 90 ms repeat of the mean (0.375) is in, the
    // outputs before the level gain are 0.5 + 0.375 m and 0.25 + 0.375 m for character mix m. The
    // gain cancels in their ratio, so each block's character mix can be read back from the output.
    LumraAudioProcessor processor;
    setParameters (processor, dryPlusEcho);
    setParameter (processor, "characterMix", 0.2f);
    processor.prepareToPlay (44100.0, 512);

    juce::MidiBuffer midi;
    auto nextBlockMix = [&] (bool echoArrived = true)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.25f, 512);
        processor.processBlock (buffer, midi);

        std::vector<double> mixes;
        for (int i = 0; i < 512; ++i)
        {
            const auto ratio =
                std::atanh ((double) buffer.getSample (0, i)) / std::atanh ((double) buffer.getSample (1, i));
            mixes.push_back ((0.5 - 0.25 * ratio) / (0.375 * (ratio - 1.0)));
        }
        if (echoArrived)
        {
            const auto [lo, hi] = std::minmax_element (mixes.begin(), mixes.end());
            EXPECT_NEAR (*lo, *hi, 1.0e-5) << "the value must hold for the whole block";
        }
        return mixes.back();
    };

    for (int block = 0; block < 8; ++block) // 3970 samples until the repeat is in
        nextBlockMix (false);
    EXPECT_NEAR (nextBlockMix(), 0.2, 1.0e-4);

    setParameter (processor, "characterMix", 0.9f);
    const auto reached = 0.2 + (0.9 - 0.2) * 512.0 / 882.0;
    EXPECT_NEAR (nextBlockMix(), reached, 1.0e-4);

    // A new target mid-ramp starts a fresh 20 ms ramp from the value reached.
    setParameter (processor, "characterMix", 0.4f);
    EXPECT_NEAR (nextBlockMix(), reached + (0.4 - reached) * 512.0 / 882.0, 1.0e-4);
    EXPECT_NEAR (nextBlockMix(), 0.4, 1.0e-4);
    EXPECT_NEAR (nextBlockMix(), 0.4, 1.0e-4);
}

TEST (SignalChain, LevelMatchingGainStopsAtAQuarterAndAtFour)
{
    constexpr double fs = 48000.0; // the echo is exactly 4320 samples here
    constexpr size_t echoDelay = 4320;
    const auto total = (size_t) (3.0 * fs);

    {
        SCOPED_TRACE ("output far below the input");
        // The 90 ms repeat almost cancels this tone: the sum is 0.15 of the input level, so the
        // follower asks for 6.7 and gets 4.
        const auto frequency = (50.0 + 0.4761) / 0.09;
        LumraAudioProcessor processor;
        setParameters (processor, dryPlusEcho);
        processor.prepareToPlay (fs, 512);

        const auto tone = SignalAnalysis::sine (total, frequency, fs, 0.5);
        const auto out = process (processor, { tone, tone }, 512);

        for (size_t i = total - 24000; i < total; ++i)
        {
            const auto f = tone[i] + tone[i - echoDelay];
            const auto o = tone[i] + (f - tone[i]);
            ASSERT_NEAR (out.left[i], std::tanh (4.0f * o), 1.0e-6f) << i;
            ASSERT_NEAR (out.right[i], std::tanh (4.0f * o), 1.0e-6f) << i;
        }
    }

    {
        SCOPED_TRACE ("output far above the input");
        // Full feedback builds a tiny offset up into a loud self-sustained echo; the follower asks
        // for about 0.001 and gets 0.25. A second echo fed the same input gives the expected signal.
        LumraAudioProcessor processor;
        setParameters (processor, dryPlusEcho);
        setParameters (processor, { { "feedback", 1.0f }, { "tone", 0.0f } });
        processor.prepareToPlay (fs, 512);

        const auto offset = constant (total, 0.001f);
        const auto out = process (processor, { offset, offset }, 512);

        FeedbackEcho echo;
        echo.prepare (fs);
        echo.setTone (0.0f);
        for (size_t i = 0; i < total; ++i)
        {
            const auto e = echo.processSample (offset[i], 1.0f);
            const auto f = offset[i] + e;
            const auto o = offset[i] + (f - offset[i]);

            if (i >= total - 24000)
            {
                ASSERT_GT (o, 0.5f);
                ASSERT_NEAR (out.left[i], std::tanh (0.25f * o), 1.0e-6f) << i;
            }
        }
    }
}

TEST (SignalChain, RecoversAtOnceFromNonFiniteInput)
{
    // Non-finite input samples count as silence: after a block of them the output is exactly what a
    // block of zeros would have left behind.
    LumraAudioProcessor poisoned, clean;
    for (auto* p : { &poisoned, &clean })
    {
        setParameters (*p, { { "harmonyMix", 1.0f }, { "feedback", 0.7f }, { "reverb", 0.6f } });
        p->prepareToPlay (44100.0, 512);
    }

    const auto before = noise (4096, 0.3f, 3), after = noise (8192, 0.3f, 4);
    process (poisoned, { before, before }, 512);
    process (clean, { before, before }, 512);

    std::vector<float> bad (512), zeros (512, 0.0f);
    for (size_t i = 0; i < bad.size(); ++i)
        bad[i] = i % 3 == 0
                     ? std::numeric_limits<float>::quiet_NaN()
                     : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());

    const auto badOut = process (poisoned, { bad, bad }, 512);
    process (clean, { zeros, zeros }, 512);
    for (const auto s : badOut.left)
        ASSERT_TRUE (std::isfinite (s));

    const auto a = process (poisoned, { after, after }, 512);
    const auto b = process (clean, { after, after }, 512);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (SignalChain, HarmonisesASungEInCMajorToEGAndB)
{
    // Triad on E in C major: the voices sit on the degrees 0, 2 and 4 steps up, E, G and B (G# and
    // C# would show an undetected or misread note).
    const auto mid = renderTriadInCMajor (e4);
    expectChordAbove (mid, e4, { { "E", 0.0 }, { "G", 3.0 }, { "B", 7.0 } }, { 1.0, 2.0, 4.0, 5.0, 6.0, 8.0, 9.0 });
}

TEST (SignalChain, HarmonisesATonicSungTenCentsFlatToEAndGAboveIt)
{
    // Singers drift flat: a C sung 10 cents low is still the tonic, so the triad is C, E and G, each
    // shifted from the sung pitch and so 10 cents low as well. Matched to the B below it instead, the
    // voices would sing a third and a fifth up from B's place: D# and F#.
    const auto flatC4 = c4 * std::pow (2.0, -10.0 / 1200.0);
    const auto mid = renderTriadInCMajor (flatC4);
    expectChordAbove (mid, flatC4, { { "C", 0.0 }, { "E", 4.0 }, { "G", 7.0 } }, { 1.0, 2.0, 3.0, 5.0, 6.0, 8.0, 9.0 });
}

TEST (SignalChain, OneHugeInputSampleLeavesNoLastingTrace)
{
    // A sung A3 with vibrato through 9 voices, the octave-down voice and every effect. One input
    // sample far beyond any audio level must neither break the output (a square that overflows
    // makes the level follower's power infinite, and its gain NaN or stuck) nor leave any trace
    // once its tails are gone: compared with a twin that never saw it, within float rounding.
    // The spike also reaches the pitch detector, which misreads the analyses whose window holds it;
    // any other interval in those blocks moves the shifters' taps for good, a phase difference that
    // says nothing about the spike's level. Unison keeps every interval at 0 whatever is read.
    constexpr double fs = 48000.0;
    constexpr int blockSize = 512;
    const std::initializer_list<Setting> settings {
        { "voices", 9.0f }, { "harmonyMix", 1.0f }, { "lowOctave", 0.5f }, { "chorus", 0.5f },
        { "reverb", 0.5f }, { "feedback", 0.5f },   { "chord", 0.0f },
    };

    // The level follower forgets power with a 0.3 s time constant. A spike of 1e6 (the larger ones
    // are held there) adds 1e12 × (1 − c) ≈ 7e7 to it, against about 0.07 from the tone; that share
    // drops below the tone's rounding (2^-24 of it) after ln (7e7 / (0.07 × 6e-8)) ≈ 37 time
    // constants, 11.2 s. Every other tail (echo, reverb) is gone well before.
    constexpr double comparedFrom = 13.5, total = 15.5;
    const auto numSamples = (size_t) (total * fs);

    const auto voice = sungA3 (numSamples, fs, 0.3);

    const auto render = [&] (const std::vector<float>& input)
    {
        LumraAudioProcessor processor;
        setParameters (processor, settings);
        processor.prepareToPlay (fs, blockSize);
        return process (processor, { input, input }, blockSize);
    };

    const auto twin = render (voice);

    for (const auto spike : { 2.0e19f, -1.0e25f, 3.0e38f, -std::numeric_limits<float>::max(), 1.0e6f })
    {
        SCOPED_TRACE (spike);
        auto spiked = voice;
        spiked[(size_t) fs + 123] = spike;
        const auto out = render (spiked);

        for (size_t i = 0; i < numSamples; ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;

            if ((double) i >= comparedFrom * fs)
            {
                ASSERT_NEAR (out.left[i], twin.left[i], 1.0e-6f) << "sample " << i;
                ASSERT_NEAR (out.right[i], twin.right[i], 1.0e-6f) << "sample " << i;
            }
        }
    }
}
