#include "engine/PitchDetector.h"

#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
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

// Runs the whole-window reference on the detector's ring and checks that the results the detector
// holds now (cmnd, frequency, confidence) are bit for bit the same. False on any difference.
bool matchesReference (PitchDetector& detector)
{
    const auto cmnd = detector.cmnd;
    const auto frequency = detector.frequency;
    const auto confidence = detector.confidence;

    detector.analyseReference();

    int mismatches = 0;
    for (size_t lag = 0; lag < cmnd.size(); ++lag)
        if (bitsOf (cmnd[lag]) != bitsOf (detector.cmnd[lag]) && mismatches++ < 5)
            ADD_FAILURE() << "cmnd differs at lag " << lag << ": " << cmnd[lag] << " vs " << detector.cmnd[lag];

    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (bitsOf (frequency), bitsOf (detector.frequency));
    EXPECT_EQ (bitsOf (confidence), bitsOf (detector.confidence));

    return mismatches == 0 && bitsOf (frequency) == bitsOf (detector.frequency) &&
           bitsOf (confidence) == bitsOf (detector.confidence);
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
        matchesReference (detector);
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

// The push that completes a hop takes its difference function from sums built up while the
// window's samples arrived. At every hop those must be bit for bit what the whole-window loop
// makes of the same ring, on every vector path the CPU has.
namespace
{
using VectorPath = StreamingDifference::VectorPath;

// A sung-like line: a glide from G3 to C4 with vibrato, eight falling harmonics, a swell from
// silence and some breath noise.
std::vector<float> sungLike (size_t count, double sampleRate)
{
    std::mt19937 rng (7u);
    std::uniform_real_distribution<float> breath (-0.02f, 0.02f);
    std::vector<float> samples (count);
    double phase = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / sampleRate;
        const double glide = 196.0 * std::pow (2.0, 5.0 / 12.0 * std::min (1.0, t / 0.05));
        const double vibrato = std::pow (2.0, 0.3 / 12.0 * std::sin (2.0 * 3.141592653589793 * 5.5 * t));
        phase += 2.0 * 3.141592653589793 * glide * vibrato / sampleRate;

        double s = 0.0;
        for (int h = 1; h <= 8; ++h)
            s += std::sin ((double) h * phase) / (double) h;

        samples[i] = (float) (0.3 * std::min (1.0, t / 0.01) * s) + breath (rng);
    }

    return samples;
}

std::vector<float> uniformNoise (size_t count, float scale, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-scale, scale);
    std::vector<float> samples (count);
    for (auto& s : samples)
        s = noise (rng);
    return samples;
}

// Pushes the samples and, after every push that completes a hop, runs the whole-window reference
// on the same ring and compares. Returns the number of hops compared.
int pushAndCompareAtEveryHop (PitchDetector& detector, const std::vector<float>& samples)
{
    int hops = 0;

    for (const float s : samples)
    {
        detector.pushSample (s);

        if (detector.samplesSinceAnalysis != 0)
            continue;

        ++hops;
        SCOPED_TRACE ("hop " + std::to_string (hops));

        if (!matchesReference (detector))
            return hops;
    }

    return hops;
}

std::string describe (VectorPath path)
{
    switch (path)
    {
        case VectorPath::plain:
            return "plain";
        case VectorPath::avx2:
            return "avx2";
        case VectorPath::avx512:
            return "avx512";
    }

    return "?";
}
} // namespace

class PitchDetectorStreamingTest : public ::testing::TestWithParam<std::tuple<double, VectorPath>>
{
protected:
    void SetUp() override
    {
        if (!StreamingDifference::isSupported (path))
            GTEST_SKIP() << describe (path) << " is not available on this CPU";

        detector.setVectorPath (path);
        ASSERT_EQ (detector.getVectorPath(), path);
        detector.prepare (rate);
    }

    // Enough for the first windows, which still see the zeros of the cleared ring, and several
    // with every window row in use.
    size_t streamLength() const { return (size_t) detector.bufferSize + 6 * 512 + 77; }

    const double rate = std::get<0> (GetParam());
    const VectorPath path = std::get<1> (GetParam());
    PitchDetector detector;
};

TEST_P (PitchDetectorStreamingTest, EveryHopMatchesTheWholeWindowBitForBit)
{
    const auto length = streamLength();
    const std::pair<const char*, std::vector<float>> signals[] = {
        { "noise", uniformNoise (length, 1.0f, 11u) },
        { "faint noise", uniformNoise (length, 3.0e-7f, 12u) },
        { "sine", SignalAnalysis::sine (length, 220.0, rate, 0.7, 0.3) },
        { "sung", sungLike (length, rate) },
    };

    for (const auto& [name, samples] : signals)
    {
        SCOPED_TRACE (name);
        detector.prepare (rate);
        EXPECT_EQ (pushAndCompareAtEveryHop (detector, samples), (int) (length / 512));
    }
}

TEST_P (PitchDetectorStreamingTest, InterruptionsMidStreamKeepEveryHopExact)
{
    const auto sung = sungLike (streamLength(), rate);
    const auto part = [&] (size_t from, size_t count)
    { return std::vector<float> (sung.begin() + (long) from, sung.begin() + (long) (from + count)); };

    // Pushing pauses between blocks (the chain stops it at low harmony mix): nothing moves.
    pushAndCompareAtEveryHop (detector, part (0, 700));
    pushAndCompareAtEveryHop (detector, part (700, 1000));

    // A whole-window analysis of its own in the middle of a hop leaves the running sums alone.
    detector.analyse();
    pushAndCompareAtEveryHop (detector, part (1700, 900));

    // Reset between groups of pushes and inside one; the ring and the sums start from zeros again.
    detector.reset();
    pushAndCompareAtEveryHop (detector, part (0, 1203));
    detector.reset();
    EXPECT_GT (pushAndCompareAtEveryHop (detector, part (500, 1600)), 2);

    // Preparing at another rate mid-hop resizes everything.
    detector.prepare (rate == 48000.0 ? 96000.0 : 48000.0);
    pushAndCompareAtEveryHop (detector, part (100, 1900));
    detector.prepare (rate);
    EXPECT_GT (pushAndCompareAtEveryHop (detector, sung), 5);
}

TEST_P (PitchDetectorStreamingTest, ChangingPathsMidStreamGivesTheSameBits)
{
    const auto sung = sungLike (streamLength(), rate);
    const VectorPath paths[] = { VectorPath::plain, VectorPath::avx2, VectorPath::avx512 };

    // Switch at points that fall inside groups, between them and at hops.
    for (size_t start = 0, step = 0; start < sung.size(); start += 300 + 53 * (step % 5), ++step)
    {
        detector.setVectorPath (paths[step % 3]);
        const auto end = std::min (sung.size(), start + 300 + 53 * (step % 5));
        pushAndCompareAtEveryHop (detector, { sung.begin() + (long) start, sung.begin() + (long) end });
    }
}

// Where a window opens against the groups of pushes and the blocks of lags depends on maxLag
// modulo 8; the rates cover most residues, including the one where a window owns a single term
// of a block (32 kHz).
INSTANTIATE_TEST_SUITE_P (
    RatesAndPaths,
    PitchDetectorStreamingTest,
    ::testing::Combine (
        ::testing::Values (1500.0, 8000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
        ::testing::Values (VectorPath::plain, VectorPath::avx2, VectorPath::avx512)),
    [] (const auto& testInfo)
    { return std::to_string ((int) std::get<0> (testInfo.param)) + "Hz_" + describe (std::get<1> (testInfo.param)); });
