#include "processor/FeedbackEcho.h"
#include "processor/StereoChorus.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Where an impulse pushed at sample 0 reappears: the sample time t at which t equals the
// delay of that moment, for a delay of (swing * sin (2 pi (startPhase + rate t / fs)) + 8) ms.
double impulseArrival (double sampleRate, float depth, double startPhase)
{
    const auto rate = 0.65 * depth + 0.35;
    const auto swing = 6.0 * depth + 1.0;
    auto t = 8.0e-3 * sampleRate;

    for (int i = 0; i < 100; ++i)
        t = (swing * std::sin (twoPi * (startPhase + rate * t / sampleRate)) + 8.0) * 1.0e-3 * sampleRate;

    return t;
}

// Centre of mass of the absolute samples: for a linearly interpolated impulse, its fractional position.
double centroid (const std::vector<float>& samples)
{
    double weighted = 0.0, total = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        weighted += (double) i * std::abs (samples[i]);
        total += std::abs (samples[i]);
    }
    return total > 0.0 ? weighted / total : -1.0;
}

struct DelayTrace
{
    std::vector<float> left, right;
};

// Feeds a wrapping ramp through a fully wet chorus: a linearly interpolated ramp read back d samples
// late is the ramp minus d, so each output sample measures the current delay exactly. Samples whose
// read straddles the wrap are replaced by the previous measurement.
DelayTrace measureDelays (StereoChorus& chorus, int numSamples)
{
    constexpr int wrap = 65536;
    DelayTrace trace;
    float lastL = 0.0f, lastR = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto x = (float) (n % wrap);
        const auto [outL, outR] = chorus.processSample (x, x, 1.0f);

        if (n % wrap >= 2048)
        {
            lastL = x - outL;
            lastR = x - outR;
        }

        if (n >= 2048)
        {
            trace.left.push_back (lastL);
            trace.right.push_back (lastR);
        }
    }

    return trace;
}
} // namespace

TEST (StereoChorus, MixZeroPassesTheInputUnchangedWhileTheLinesKeepRunning)
{
    StereoChorus chorus;
    chorus.prepare (44100.0);
    chorus.setDepth (0.5f);

    for (int n = 0; n < 2000; ++n)
    {
        const auto inL = std::sin (0.01f * (float) n), inR = 0.5f * std::cos (0.013f * (float) n);
        const auto [outL, outR] = chorus.processSample (inL, inR, 0.0f);
        ASSERT_EQ (outL, inL) << n;
        ASSERT_EQ (outR, inR) << n;
    }

    // The oscillators moved on and the lines hold the history: going fully wet at once gives the
    // delayed input, not silence.
    EXPECT_GT (chorus.phaseL, 0.0f);
    EXPECT_NEAR (chorus.phaseR - chorus.phaseL, 0.25f, 1.0e-4f);
    const auto [wetL, wetR] = chorus.processSample (0.0f, 0.0f, 1.0f);
    EXPECT_GT (std::abs (wetL) + std::abs (wetR), 0.01f);
}

TEST (StereoChorus, DelaysSwingAroundEightMillisecondsByDepth)
{
    struct Case
    {
        float depth;
        double minMs, maxMs, rateHz;
    };

    for (const auto c : { Case { 0.0f, 7.0, 9.0, 0.35 }, Case { 1.0f, 1.0, 15.0, 1.0 } })
    {
        SCOPED_TRACE (c.depth);
        constexpr double fs = 44100.0;
        StereoChorus chorus;
        chorus.prepare (fs);
        chorus.setDepth (c.depth);

        const auto trace = measureDelays (chorus, (int) (3.3 * fs / c.rateHz) + 2048);

        for (const auto* channel : { &trace.left, &trace.right })
        {
            const auto [lo, hi] = std::minmax_element (channel->begin(), channel->end());
            EXPECT_NEAR (*lo, c.minMs * fs * 1.0e-3, 0.05);
            EXPECT_NEAR (*hi, c.maxMs * fs * 1.0e-3, 0.05);

            std::vector<float> swing (channel->size());
            std::transform (
                channel->begin(), channel->end(), swing.begin(), [] (float d) { return d - (float) (8.0e-3 * fs); });
            EXPECT_NEAR (
                SignalAnalysis::zeroCrossingFrequency (swing.data(), swing.size(), fs), c.rateHz, 0.01 * c.rateHz);
        }
    }
}

TEST (StereoChorus, StartsWithTheLeftDelayCentredAndTheRightAtItsMaximum)
{
    struct Case
    {
        double sampleRate;
        float depth;
    };

    for (const auto c : { Case { 44100.0, 0.0f }, Case { 48000.0, 0.0f }, Case { 44100.0, 1.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, depth " << c.depth);
        StereoChorus chorus;
        chorus.setDepth (c.depth);
        chorus.prepare (c.sampleRate);

        // Run a while, then reset: the positions and phases must start over.
        for (int n = 0; n < 5000; ++n)
            chorus.processSample (0.3f, -0.3f, 1.0f);
        chorus.reset();
        EXPECT_EQ (chorus.phaseL, 0.0f);
        EXPECT_EQ (chorus.phaseR, 0.25f);

        std::vector<float> left (1200), right (1200);
        for (size_t n = 0; n < left.size(); ++n)
        {
            const auto in = n == 0 ? 1.0f : 0.0f;
            std::tie (left[n], right[n]) = chorus.processSample (in, in, 1.0f);
        }

        // Left: sin 0 = 0, so the centre 8 ms; right: a quarter cycle ahead, so 8 + swing ms.
        EXPECT_NEAR (centroid (left), impulseArrival (c.sampleRate, c.depth, 0.0), 0.02);
        EXPECT_NEAR (centroid (right), impulseArrival (c.sampleRate, c.depth, 0.25), 0.02);
        EXPECT_NEAR (
            impulseArrival (c.sampleRate, c.depth, 0.25), (8.0 + 6.0 * c.depth + 1.0) * 1.0e-3 * c.sampleRate, 2.0);
    }
}

TEST (StereoChorus, ClampsTheDepth)
{
    StereoChorus chorus;
    EXPECT_EQ (chorus.depth, 0.3f);

    for (const auto& [in, expected] :
         { std::pair { -0.5f, 0.0f }, { 0.0f, 0.0f }, { 0.42f, 0.42f }, { 1.0f, 1.0f }, { 7.0f, 1.0f } })
    {
        chorus.setDepth (in);
        EXPECT_EQ (chorus.depth, expected) << in;
    }
}

TEST (ChorusAndEcho, SizeTheirLinesAndTheEchoDelayForTheRate)
{
    struct Case
    {
        double sampleRate;
        int chorusCapacity, echoCapacity, echoWholeSamples;
        float echoFraction;
    };

    // 44100 x 0.09 in single precision is 3969.000244 (the nearest float), 48000 x 0.09 exactly 4320.
    for (const auto c : { Case { 44100.0, 890, 6623, 3969, 0.000244140625f }, Case { 48000.0, 968, 7208, 4320, 0.0f } })
    {
        SCOPED_TRACE (c.sampleRate);
        StereoChorus chorus;
        chorus.prepare (c.sampleRate);
        EXPECT_EQ (chorus.lines[0].getMaximumDelayInSamples(), c.chorusCapacity);
        EXPECT_EQ (chorus.lines[1].getMaximumDelayInSamples(), c.chorusCapacity);

        FeedbackEcho echo;
        echo.prepare (c.sampleRate);
        EXPECT_EQ (echo.line.getMaximumDelayInSamples(), c.echoCapacity);

        // An impulse comes back once, split by linear interpolation across the two neighbours.
        std::vector<float> out ((size_t) c.sampleRate);
        for (size_t n = 0; n < out.size(); ++n)
            out[n] = echo.processSample (n == 0 ? 1.0f : 0.0f, 0.0f);

        const auto whole = (size_t) c.echoWholeSamples;
        EXPECT_FLOAT_EQ (out[whole], 1.0f - c.echoFraction);
        EXPECT_NEAR (out[whole + 1], c.echoFraction, 1.0e-7f);
        EXPECT_NEAR (centroid (out), c.echoWholeSamples + c.echoFraction, 1.0e-5);
    }
}

TEST (FeedbackEcho, WithoutFeedbackGivesExactlyOneCleanRepeat)
{
    FeedbackEcho echo;
    echo.setTone (1.0f);
    echo.prepare (48000.0);

    const auto input = SignalAnalysis::sine (2400, 330.0, 48000.0, 0.8);
    std::vector<float> out (48000 * 2);
    for (size_t n = 0; n < out.size(); ++n)
        out[n] = echo.processSample (n < input.size() ? input[n] : 0.0f, 0.0f);

    EXPECT_EQ (echo.feedbackSample, 0.0f);
    for (size_t n = 0; n < out.size(); ++n)
    {
        const auto expected = n >= 4320 && n < 4320 + input.size() ? input[n - 4320] : 0.0f;
        ASSERT_EQ (out[n], expected) << n;
    }
}

TEST (FeedbackEcho, RepeatsDecayAndStayBoundedAtFullFeedback)
{
    FeedbackEcho echo;
    echo.prepare (44100.0);
    echo.setTone (1.0f);

    // A loud, bright input with the loop at its most driven: every fed-back value is a tanh times
    // the feedback, so nothing in the line can grow past the input plus one.
    float peak = 0.0f;
    for (int n = 0; n < 44100 * 5; ++n)
    {
        const auto in = n < 44100 ? ((n / 20) % 2 == 0 ? 0.95f : -0.95f) : 0.0f;
        peak = std::max (peak, std::abs (echo.processSample (in, 1.0f)));
        ASSERT_TRUE (std::isfinite (echo.lowpassState));
    }
    EXPECT_LE (peak, 1.95f);
    EXPECT_LE (std::abs (echo.feedbackSample), 1.0f);
}

TEST (FeedbackEcho, MapsToneOntoTheLowpassCoefficient)
{
    FeedbackEcho echo;
    EXPECT_EQ (echo.toneCoefficient, 0.3f);

    const std::pair<float, float> cases[] = {
        { -1.0f, 0.05f }, { 0.0f, 0.485f }, { 1.0f, 0.92f }, { -3.0f, 0.05f }, { 2.5f, 0.92f }
    };
    for (const auto& [tone, coefficient] : cases)
    {
        echo.setTone (tone);
        EXPECT_NEAR (echo.toneCoefficient, coefficient, 1.0e-6f) << tone;
    }

    // Preparing keeps the tone but clears the loop.
    echo.prepare (44100.0);
    for (int n = 0; n < 5000; ++n)
        echo.processSample (1.0f, 0.5f);
    ASSERT_NE (echo.lowpassState, 0.0f);
    echo.prepare (44100.0);
    EXPECT_NEAR (echo.toneCoefficient, 0.92f, 1.0e-6f);
    EXPECT_EQ (echo.lowpassState, 0.0f);
    EXPECT_EQ (echo.feedbackSample, 0.0f);
}
