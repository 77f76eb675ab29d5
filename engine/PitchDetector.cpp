#include "PitchDetector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
constexpr float dipThreshold = 0.15f;
constexpr float silenceThreshold = 1.0e-9f;

/*  The difference sums of neighbouring lags run side by side, one accumulator per lag, so each
    load of frame[j] is shared and the additions of different lags overlap instead of waiting on
    one long dependency chain. The inner loop over the lanes has a fixed length and independent
    lanes, so the compiler turns it into SIMD arithmetic across lags. Every lane still adds its
    own terms one at a time in increasing j with the same single-precision operations as the plain
    loop, so each sum comes out bit for bit the same; vectorising along j would reorder them.

    Sums lags firstLag ... firstLag + lanes - 1 into sums[0 ... lanes - 1]. While j < commonTerms
    every lane has a term; after that the higher lags run out one by one.
*/
template <int lanes>
void sumLagBlock (const float* frame, int frameSize, int firstLag, float* sums) noexcept
{
    float acc[(size_t) lanes] = {};
    const int commonTerms = frameSize - firstLag - (lanes - 1);
    int j = 0;

    for (; j < commonTerms; ++j)
    {
        const float x = frame[j];
        const float* shifted = frame + j + firstLag;

        for (int k = 0; k < lanes; ++k)
        {
            const float diff = x - shifted[k];
            acc[k] += diff * diff;
        }
    }

    for (int k = 0; k < lanes; ++k)
    {
        const int lag = firstLag + k;
        float sum = acc[k];

        for (int i = j; i < frameSize - lag; ++i)
        {
            const float diff = frame[i] - frame[i + lag];
            sum += diff * diff;
        }

        sums[k] = sum;
    }
}

float sumOneLag (const float* frame, int frameSize, int lag) noexcept
{
    float sum = 0.0f;

    for (int j = 0; j < frameSize - lag; ++j)
    {
        const float diff = frame[j] - frame[j + lag];
        sum += diff * diff;
    }

    return sum;
}
} // namespace

void PitchDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    hopSize = 512;

    // Below 140 Hz the lag range would be empty (and at 0 Hz the ring too); holding maxLag at
    // minLag keeps every index in range there. NaN and negative rates take the same path.
    const double rate = newSampleRate > 0.0 ? newSampleRate : 0.0;
    minLag = std::max (2, (int) (rate / 1000.0));
    maxLag = std::max (minLag, (int) (rate / 70.0));
    bufferSize = 2 * maxLag;

    ring.resize ((size_t) bufferSize);
    frame.resize ((size_t) bufferSize);
    cmnd.resize ((size_t) maxLag + 1);
    runningDifference.prepare (maxLag, bufferSize, hopSize);

    reset();
}

void PitchDetector::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    samplesSinceAnalysis = 0;
    frequency = 0.0f;
    confidence = 0.0f;
    runningDifference.reset();
}

void PitchDetector::pushSample (float sample) noexcept
{
    ring[(size_t) writePos] = sample;

    if (++writePos >= bufferSize)
        writePos = 0;

    runningDifference.push (sample);

    if (++samplesSinceAnalysis >= hopSize)
    {
        samplesSinceAnalysis = 0;
        runningDifference.finishWindow (cmnd.data());
        normaliseDifference();
        estimateFromNormalisedDifference();
    }
}

void PitchDetector::analyse() noexcept
{
    unrollRing();
    computeDifference();
    normaliseDifference();
    estimateFromNormalisedDifference();
}

void PitchDetector::analyseReference() noexcept
{
    unrollRing();
    computeDifferenceReference();
    normaliseDifference();
    estimateFromNormalisedDifference();
}

void PitchDetector::unrollRing() noexcept
{
    // ring[writePos] is the oldest sample, so the unrolled window is the ring's tail then its head.
    const auto split = ring.begin() + writePos;
    std::copy (split, ring.end(), frame.begin());
    std::copy (ring.begin(), split, frame.begin() + (ring.end() - split));
}

// Both difference functions leave d(lag) in cmnd[lag] for lag = 1 ... maxLag; normaliseDifference
// turns them into the normalised values in place.
void PitchDetector::computeDifference() noexcept
{
    const float* f = frame.data();
    float* d = cmnd.data();

    // 32 lanes fill eight SSE registers: enough independent additions to keep the adders busy
    // without spilling. The few lags left over at the top go in fours, then singly.
    constexpr int wideLanes = 32;
    constexpr int narrowLanes = 4;
    int lag = 1;

    for (; lag + wideLanes - 1 <= maxLag; lag += wideLanes)
        sumLagBlock<wideLanes> (f, bufferSize, lag, d + lag);

    for (; lag + narrowLanes - 1 <= maxLag; lag += narrowLanes)
        sumLagBlock<narrowLanes> (f, bufferSize, lag, d + lag);

    for (; lag <= maxLag; ++lag)
        d[lag] = sumOneLag (f, bufferSize, lag);
}

void PitchDetector::computeDifferenceReference() noexcept
{
    for (int lag = 1; lag <= maxLag; ++lag)
        cmnd[(size_t) lag] = sumOneLag (frame.data(), bufferSize, lag);
}

void PitchDetector::normaliseDifference() noexcept
{
    cmnd[0] = 1.0f;
    float running = 0.0f;

    for (int lag = 1; lag <= maxLag; ++lag)
    {
        const float d = cmnd[(size_t) lag];
        running += d;
        cmnd[(size_t) lag] = running > silenceThreshold ? ((float) lag * d) / running : 1.0f;
    }
}

void PitchDetector::estimateFromNormalisedDifference() noexcept
{
    const float* c = cmnd.data();
    int lag = -1;

    for (int t = minLag; t < maxLag; ++t)
    {
        if (c[t] < dipThreshold && c[t] < c[t - 1] && c[t] <= c[t + 1])
        {
            lag = t;
            break;
        }
    }

    if (lag < 0)
    {
        lag = minLag;

        for (int t = minLag + 1; t <= maxLag; ++t)
            if (c[t] < c[lag])
                lag = t;
    }

    float refinedLag = (float) lag;

    if (lag > 0 && lag < maxLag)
    {
        const float den = 2.0f * (2.0f * c[lag] - c[lag + 1] - c[lag - 1]);

        if (std::abs (den) > silenceThreshold)
            refinedLag = (float) lag + (c[lag + 1] - c[lag - 1]) / den;
    }

    confidence = 1.0f - std::clamp (c[lag], 0.0f, 1.0f);
    frequency = refinedLag > 0.0f ? (float) (sampleRate / (double) refinedLag) : 0.0f;
}
