#include "engine/PitchDetector.h"

#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
void pushAll (PitchDetector& detector, const std::vector<float>& samples)
{
    for (const float s : samples)
        detector.pushSample (s);
}

// A detector at the rate that has analysed a steady sine over a completely filled window.
PitchDetector analyseSine (double frequency, double sampleRate = 44100.0)
{
    PitchDetector detector;
    detector.prepare (sampleRate);
    pushAll (detector, SignalAnalysis::sine (4096, frequency, sampleRate, 0.5));
    return detector;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}
} // namespace

TEST (PitchDetector, ConstructionMatchesPreparingAt44100WithEmptyBuffers)
{
    const PitchDetector fresh;
    EXPECT_EQ (fresh.sampleRate, 44100.0);
    EXPECT_EQ (fresh.bufferSize, 1260);
    EXPECT_EQ (fresh.hopSize, 512);
    EXPECT_EQ (fresh.minLag, 44);
    EXPECT_EQ (fresh.maxLag, 630);
    EXPECT_EQ (fresh.writePos, 0);
    EXPECT_EQ (fresh.samplesSinceAnalysis, 0);
    EXPECT_TRUE (fresh.ring.empty());
    EXPECT_TRUE (fresh.frame.empty());
    EXPECT_TRUE (fresh.cmnd.empty());
    EXPECT_EQ (fresh.frequency, 0.0f);
    EXPECT_EQ (fresh.confidence, 0.0f);
}

TEST (PitchDetector, PrepareDerivesLagRangeAndWindowFromTheRate)
{
    struct Case
    {
        double sampleRate;
        int minLag, maxLag, bufferSize;
    };

    // minLag = max (2, rate / 1000), maxLag = rate / 70, both truncated; the window is two maxLags.
    const Case cases[] = {
        { 8000.0, 8, 114, 228 },     { 44100.0, 44, 630, 1260 },    { 48000.0, 48, 685, 1370 },
        { 96000.0, 96, 1371, 2742 }, { 192000.0, 192, 2742, 5484 }, { 1500.0, 2, 21, 42 },
        { 140.0, 2, 2, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        PitchDetector detector;
        detector.prepare (c.sampleRate);

        EXPECT_EQ (detector.sampleRate, c.sampleRate);
        EXPECT_EQ (detector.hopSize, 512);
        EXPECT_EQ (detector.minLag, c.minLag);
        EXPECT_EQ (detector.maxLag, c.maxLag);
        EXPECT_EQ (detector.bufferSize, c.bufferSize);
        EXPECT_EQ (detector.ring.size(), (size_t) c.bufferSize);
        EXPECT_EQ (detector.frame.size(), (size_t) c.bufferSize);
        EXPECT_EQ (detector.cmnd.size(), (size_t) c.maxLag + 1);
    }
}

TEST (PitchDetector, RatesTooLowForALagRangeStillAnalyseSafely)
{
    // Below 140 Hz rate / 70 falls under the smallest lag; the range collapses onto minLag
    // instead of leaving an empty ring (a division by zero on the first push).
    for (const double rate : { 100.0, 1.0, 0.0, -44100.0 })
    {
        SCOPED_TRACE (rate);
        PitchDetector detector;
        detector.prepare (rate);

        EXPECT_EQ (detector.minLag, 2);
        EXPECT_EQ (detector.maxLag, 2);
        EXPECT_EQ (detector.bufferSize, 4);

        pushAll (detector, SignalAnalysis::sine (1024, 7.0, 100.0));
        EXPECT_GE (detector.confidence, 0.0f);
        EXPECT_LE (detector.confidence, 1.0f);
    }
}

TEST (PitchDetector, SilenceGivesNoConfidenceAndTheHighestFrequency)
{
    PitchDetector detector;
    detector.prepare (44100.0);
    pushAll (detector, std::vector<float> (512, 0.0f));

    // Every normalised value is 1: no dip, the first lag wins and is not refined.
    EXPECT_EQ (detector.confidence, 0.0f);
    EXPECT_EQ (detector.frequency, (float) (44100.0 / 44.0));
    EXPECT_NEAR (detector.frequency, 1002.27f, 0.01f);

    for (int lag = 0; lag <= detector.maxLag; ++lag)
        EXPECT_EQ (detector.cmnd[(size_t) lag], 1.0f) << lag;
}

TEST (PitchDetector, ConstantInputIsTreatedLikeSilence)
{
    PitchDetector detector;
    detector.prepare (48000.0);
    pushAll (detector, std::vector<float> (2048, 0.25f));

    EXPECT_EQ (detector.confidence, 0.0f);
    EXPECT_EQ (detector.frequency, 1000.0f);
}

TEST (PitchDetector, SineInRangeIsFoundWithNearFullConfidence)
{
    // Period 200.45 samples: the dip is at lag 200 and the parabola moves it most of the way.
    const auto detector = analyseSine (220.0);
    EXPECT_NEAR (detector.frequency, 220.0f, 0.1f);
    EXPECT_GT (detector.confidence, 0.999f);
    EXPECT_LE (detector.confidence, 1.0f);

    // Away from 44.1 kHz the same tone is found too.
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto other = analyseSine (220.0, rate);
        EXPECT_LT (std::abs (SignalAnalysis::cents (other.frequency, 220.0)), 1.0);
        EXPECT_GT (other.confidence, 0.999f);
    }
}

TEST (PitchDetector, SineAboveTheRangeIsReportedAnOctaveLow)
{
    // The period (29.4 samples) is below minLag = 44, so the first dip is two periods (lag 59).
    const auto detector = analyseSine (1500.0);
    EXPECT_NEAR (detector.frequency, 750.0f, 1.0f);
    EXPECT_GT (detector.confidence, 0.99f);
}

TEST (PitchDetector, SineBelowTheRangeSettlesOnTheUnrefinedLongestLag)
{
    // Period 678 samples > maxLag = 630: no dip, the minimum is the last lag, never refined.
    const auto detector = analyseSine (65.0);
    EXPECT_EQ (detector.frequency, 70.0f);
    EXPECT_NEAR (detector.confidence, 0.94f, 0.01f);
}

TEST (PitchDetector, FirstAnalysisSeesTheClearedPartOfTheWindow)
{
    PitchDetector detector;
    detector.prepare (44100.0);

    // Ring of 1260: the window at push 1260 would be 748 zeros then 512 sine samples; the first
    // analysis runs at push 512 and sees exactly that, since preparing cleared the ring.
    pushAll (detector, SignalAnalysis::sine (512, 220.0, 44100.0, 0.5));
    EXPECT_NEAR (detector.frequency, 221.4f, 0.1f);
    EXPECT_NEAR (detector.confidence, 0.78f, 0.01f);

    PitchDetector explicitZeros;
    explicitZeros.prepare (44100.0);
    pushAll (explicitZeros, std::vector<float> (748, 0.0f));
    pushAll (explicitZeros, SignalAnalysis::sine (512, 220.0, 44100.0, 0.5));
    explicitZeros.analyse();
    EXPECT_EQ (bitsOf (explicitZeros.frequency), bitsOf (detector.frequency));
    EXPECT_EQ (bitsOf (explicitZeros.confidence), bitsOf (detector.confidence));
}

TEST (PitchDetector, AnalysesRunOnEveryHopOfPushesWhateverTheBlocks)
{
    const auto signal = SignalAnalysis::sine (5 * 512 + 100, 330.0, 44100.0, 0.5);

    // The chain pushes in host blocks of any size; the hop counts pushes, not blocks.
    for (const int blockSize : { 1, 64, 100, 511, 512, 777, 2000 })
    {
        SCOPED_TRACE (blockSize);
        PitchDetector detector;
        detector.prepare (44100.0);

        std::vector<int> analysedAtPush;
        int pushed = 0;

        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
        {
            const size_t end = std::min (signal.size(), start + (size_t) blockSize);

            for (size_t i = start; i < end; ++i)
            {
                detector.frequency = -1.0f; // an analysis always overwrites it with a value >= 0
                detector.pushSample (signal[i]);
                ++pushed;

                if (detector.frequency >= 0.0f)
                    analysedAtPush.push_back (pushed);
            }
        }

        EXPECT_EQ (analysedAtPush, (std::vector<int> { 512, 1024, 1536, 2048, 2560 }));
        EXPECT_EQ (detector.samplesSinceAnalysis, 100);
    }
}

TEST (PitchDetector, PreparingAgainRestartsTheHopAndClearsResults)
{
    auto detector = analyseSine (220.0);
    ASSERT_GT (detector.confidence, 0.9f);

    for (int i = 0; i < 300; ++i)
        detector.pushSample (0.3f);

    detector.prepare (44100.0);
    EXPECT_EQ (detector.frequency, 0.0f);
    EXPECT_EQ (detector.confidence, 0.0f);
    EXPECT_EQ (detector.writePos, 0);
    EXPECT_EQ (detector.samplesSinceAnalysis, 0);

    // The tone is gone from the ring: 512 zeros read as silence, analysed on the 512th push.
    pushAll (detector, std::vector<float> (511, 0.0f));
    EXPECT_EQ (detector.frequency, 0.0f);
    detector.pushSample (0.0f);
    EXPECT_EQ (detector.confidence, 0.0f);
    EXPECT_EQ (detector.frequency, (float) (44100.0 / 44.0));
}

TEST (PitchDetector, PushingAndAnalysingAllocateNothing)
{
    for (const double rate : { 44100.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        PitchDetector detector;
        detector.prepare (rate);
        const auto signal = SignalAnalysis::sine ((size_t) detector.bufferSize + 3 * 512, 220.0, rate, 0.5);

        const AllocationCounter counter;
        for (const float s : signal)
            detector.pushSample (s);
        detector.analyse();
        EXPECT_EQ (counter.getCount(), 0u);
        EXPECT_GT (detector.confidence, 0.9f);
    }
}

// The side-by-side lag sums must reproduce the in-order loop exactly, for every lag and every
// result. The rates cover every mix of 32-lag blocks, 4-lag blocks and single leftover lags.
class PitchDetectorReferenceTest : public ::testing::TestWithParam<double>
{
protected:
    static void expectSameAsReference (PitchDetector& detector)
    {
        detector.analyse();
        const auto fastCmnd = detector.cmnd;
        const auto fastFrequency = detector.frequency;
        const auto fastConfidence = detector.confidence;

        detector.analyseReference();

        int mismatches = 0;
        for (size_t lag = 0; lag < fastCmnd.size(); ++lag)
            if (bitsOf (fastCmnd[lag]) != bitsOf (detector.cmnd[lag]) && mismatches++ < 5)
                ADD_FAILURE() << "cmnd differs at lag " << lag << ": " << fastCmnd[lag] << " vs " << detector.cmnd[lag];

        EXPECT_EQ (mismatches, 0);
        EXPECT_EQ (bitsOf (fastFrequency), bitsOf (detector.frequency));
        EXPECT_EQ (bitsOf (fastConfidence), bitsOf (detector.confidence));
    }
};

TEST_P (PitchDetectorReferenceTest, RandomFramesMatchBitForBit)
{
    const double rate = GetParam();
    std::mt19937 rng (1234u + (unsigned) rate);

    // Scales from full level down to where the running sum meets the silence threshold.
    for (const float scale : { 1.0f, 0.01f, 1.0e-5f, 3.0e-7f })
    {
        SCOPED_TRACE (scale);
        std::uniform_real_distribution<float> noise (-scale, scale);
        PitchDetector detector;
        detector.prepare (rate);

        // An odd number of pushes leaves the ring wrapped at an arbitrary point.
        const int pushes = detector.bufferSize + (int) (rng() % 997u);
        for (int i = 0; i < pushes; ++i)
            detector.pushSample (noise (rng));

        expectSameAsReference (detector);
    }
}

TEST_P (PitchDetectorReferenceTest, SineFramesMatchBitForBit)
{
    const double rate = GetParam();

    for (const double frequency : { 55.0, 220.0, 440.0, 1500.0 })
    {
        SCOPED_TRACE (frequency);
        PitchDetector detector;
        detector.prepare (rate);
        pushAll (detector, SignalAnalysis::sine ((size_t) detector.bufferSize + 333, frequency, rate, 0.7, 0.3));

        expectSameAsReference (detector);
    }
}

TEST_P (PitchDetectorReferenceTest, PartlyFilledFirstWindowMatchesBitForBit)
{
    PitchDetector detector;
    detector.prepare (GetParam());
    pushAll (detector, SignalAnalysis::sine (512, 220.0, GetParam(), 0.5));

    expectSameAsReference (detector);
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          PitchDetectorReferenceTest,
                          ::testing::Values (1500.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0));
