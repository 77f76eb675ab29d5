#include "engine/PitchShifter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
std::vector<float> render (PitchShifter& shifter, const std::vector<float>& input)
{
    std::vector<float> output (input.size());

    for (size_t i = 0; i < input.size(); ++i)
        output[i] = shifter.processSample (input[i]);

    return output;
}

bool allZero (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float x) { return x == 0.0f; });
}
} // namespace

TEST (PitchShifter, PrepareSizesTheBufferForA55msWindow)
{
    struct Case
    {
        double rate;
        float windowSamples;
        int bufferLength;
    };

    // 1000 Hz falls under the 64-sample floor: 8 + 2 * 64.
    const Case cases[] = {
        { 8000.0, 440.0f, 888 },     { 44100.0, 2425.5f, 4859 },    { 48000.0, 2640.0f, 5288 },
        { 96000.0, 5280.0f, 10568 }, { 192000.0, 10560.0f, 21128 }, { 1000.0, 64.0f, 136 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        PitchShifter shifter;
        shifter.prepare (c.rate, 55.0f);

        EXPECT_EQ (shifter.sampleRate, c.rate);
        EXPECT_EQ (shifter.windowSamples, c.windowSamples);
        EXPECT_EQ (shifter.bufferLength, c.bufferLength);
        EXPECT_EQ (shifter.buffer.size(), (size_t) c.bufferLength);
        EXPECT_TRUE (allZero (shifter.buffer));
        EXPECT_EQ (shifter.writePos, 0);
        EXPECT_EQ (shifter.readA, 0.0f);
        EXPECT_EQ (shifter.readB, c.windowSamples);
        EXPECT_EQ (shifter.ratio, 1.0f);
    }
}

TEST (PitchShifter, UnityRatioDelaysAnImpulseByTheTapDistance)
{
    // Tap A sits on the write head with weight 0; tap B trails it by 4859 - 2425.5 = 2433.5
    // samples, so an impulse comes out split over two samples.
    PitchShifter shifter;
    shifter.prepare (44100.0, 55.0f);

    constexpr size_t impulseAt = 100;
    std::vector<float> input (12000, 0.0f);
    input[impulseAt] = 1.0f;
    const auto output = render (shifter, input);

    for (size_t i = 0; i < output.size(); ++i)
    {
        const float expected = (i == impulseAt + 2433 || i == impulseAt + 2434) ? 0.5f : 0.0f;
        ASSERT_EQ (output[i], expected) << "at sample " << i;
    }
}

TEST (PitchShifter, SilenceAndUnreachedAudioGiveExactZeros)
{
    for (const float ratio : { 0.5f, 1.0f, 1.4983f, 2.0f })
    {
        SCOPED_TRACE (ratio);
        PitchShifter shifter;
        shifter.ratio = ratio;
        shifter.prepare (48000.0, 55.0f);
        EXPECT_TRUE (allZero (render (shifter, std::vector<float> (30000, 0.0f))));
    }

    // At ratio 1 nothing written reaches tap B before 2433 samples have gone by.
    PitchShifter shifter;
    shifter.prepare (44100.0, 55.0f);
    const auto output = render (shifter, SignalAnalysis::sine (2433, 440.0, 44100.0));
    EXPECT_TRUE (allZero (output));
}

TEST (PitchShifter, OctaveRatiosMoveASineByAnOctave)
{
    struct Case
    {
        double rate;
        double inputHz;
        float ratio;
        double tolerancePercent;
    };

    // A voice-range tone: where a tap crosses the write head the tone's phase jumps, which
    // spreads the shifted line a little. At 48 kHz a 6 kHz tone has a period of 8 samples, which
    // divides both the tap spacing (2640) and the buffer (5288), so nothing jumps and the line is
    // exact.
    const Case cases[] = {
        { 44100.0, 330.0, 2.0f, 1.0 },
        { 44100.0, 330.0, 0.5f, 1.0 },
        { 48000.0, 6000.0, 2.0f, 0.01 },
        { 48000.0, 6000.0, 0.5f, 0.01 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.inputHz << " Hz tone, ratio " << c.ratio);
        PitchShifter shifter;
        shifter.prepare (c.rate, 55.0f);
        shifter.ratio = c.ratio;

        const auto output = render (shifter, SignalAnalysis::sine (40000, c.inputHz, c.rate, 0.8));
        const float* analysed = output.data() + 20000;
        const size_t count = 16384;
        const double expectedHz = c.inputHz * c.ratio;

        const double found = SignalAnalysis::strongestFrequency (
            analysed, count, c.rate, 0.97 * expectedHz, 1.03 * expectedHz, 0.0005 * expectedHz);
        EXPECT_NEAR (found, expectedHz, expectedHz * c.tolerancePercent / 100.0);

        // Nothing of the input frequency is left.
        EXPECT_LT (SignalAnalysis::toneAmplitude (analysed, count, c.inputHz, c.rate), 1.0e-3);
    }

    // Without phase jumps an octave up keeps the full amplitude: every tap reads whole samples.
    PitchShifter shifter;
    shifter.prepare (48000.0, 55.0f);
    shifter.ratio = 2.0f;
    const auto output = render (shifter, SignalAnalysis::sine (40000, 6000.0, 48000.0, 0.8));
    EXPECT_NEAR (SignalAnalysis::toneAmplitude (output.data() + 20000, 16384, 12000.0, 48000.0), 0.8, 1.0e-3);
}

TEST (PitchShifter, PrepareAgainDiscardsAudioAndKeepsTheRatio)
{
    PitchShifter shifter;
    shifter.prepare (44100.0, 55.0f);
    shifter.ratio = 1.7f;
    render (shifter, SignalAnalysis::sine (7000, 440.0, 44100.0));
    ASSERT_FALSE (allZero (shifter.buffer));

    shifter.prepare (48000.0, 40.0f);

    EXPECT_EQ (shifter.ratio, 1.7f);
    EXPECT_EQ (shifter.windowSamples, 1920.0f);
    EXPECT_EQ (shifter.bufferLength, 3848);
    EXPECT_EQ (shifter.buffer.size(), 3848u);
    EXPECT_TRUE (allZero (shifter.buffer));
    EXPECT_EQ (shifter.writePos, 0);
    EXPECT_EQ (shifter.readA, 0.0f);
    EXPECT_EQ (shifter.readB, 1920.0f);
    EXPECT_TRUE (allZero (render (shifter, std::vector<float> (10000, 0.0f))));
}
