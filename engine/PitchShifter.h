#pragma once

#include <vector>

/** Transposes a mono signal sample by sample with two crossfaded read taps on a circular buffer.

    The write head moves one sample per input sample and both taps move by `ratio`; each tap is
    weighted by a triangle of its distance behind the write head, so the tap that is about to
    cross the write head (where the audio jumps) is faded out while the other one carries the sound.
    The owner sets `ratio` directly between samples.
*/
class PitchShifter
{
public:
    /** Sizes and clears the buffer for a window of the given length and restarts the taps.
        Allocates; `ratio` is kept.
    */
    void prepare (double newSampleRate, float windowMs);

    /** Writes one input sample and returns one output sample. Needs a prior prepare(). */
    float processSample (float input) noexcept;

    double sampleRate = 44100.0;
    float windowSamples = 2425.0f;
    int bufferLength = 4858;
    int writePos = 0;
    float readA = 0.0f;
    float readB = 0.0f;
    float ratio = 1.0f;
    std::vector<float> buffer;
};
