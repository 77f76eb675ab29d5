#pragma once

#include "StreamingDifference.h"

#include <vector>

/** Estimates the fundamental frequency of a mono signal with a variant of the YIN method.

    Samples go into a ring; every hopSize pushes the latest window is analysed (squared
    difference per lag, cumulative-mean normalisation, first dip under 0.15 or else the global
    minimum, parabolic refinement). The owner reads frequency and confidence between pushes.

    The squared differences of each window are summed while its samples arrive, so the push that
    completes a hop only normalises and chooses; the results are bit for bit those of summing the
    whole window at once, as analyse() does.

    prepare() must run before the first push; nothing is allocated after it.
*/
class PitchDetector
{
public:
    /** Sets the lag range and window for the rate, sizes the buffers and resets. */
    void prepare (double newSampleRate);

    /** Clears the ring, the counters and the results. */
    void reset();

    /** Stores one sample; on every hopSize-th push, analyses the window it completes. */
    void pushSample (float sample) noexcept;

    /** One analysis of the current window; writes confidence and frequency. */
    void analyse() noexcept;

    /** The same analysis with the difference function summed one lag after another, exactly as
        written down. analyse() must match it bit for bit; only tests and benchmarks call it. */
    void analyseReference() noexcept;

    /** The vector instructions the running sums use: the widest the CPU has, unless narrowed.
        Every path gives the same bits; tests and benchmarks narrow it to compare them. */
    void setVectorPath (StreamingDifference::VectorPath path) noexcept { runningDifference.setVectorPath (path); }
    StreamingDifference::VectorPath getVectorPath() const noexcept { return runningDifference.getVectorPath(); }

    double sampleRate = 44100.0;
    int bufferSize = 1260;
    int hopSize = 512;
    int minLag = 44;
    int maxLag = 630;
    int writePos = 0;
    int samplesSinceAnalysis = 0;
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<float> cmnd;
    float frequency = 0.0f;
    float confidence = 0.0f;

private:
    void unrollRing() noexcept;
    void computeDifference() noexcept;
    void computeDifferenceReference() noexcept;
    void normaliseDifference() noexcept;
    void estimateFromNormalisedDifference() noexcept;

    StreamingDifference runningDifference;
};
