/*
 * Pitch-shifts one sample at a time: each input is written into a circular buffer, and two read
 * taps that move by `ratio` per sample are blended by crossfade weights. prepare() sizes the
 * buffer to about two windows and places the taps one window apart. processSample() then writes
 * the input, reads both taps with linear interpolation and weights each by its distance behind the
 * write head. Last, it advances the write head and both taps, keeping every position inside the
 * buffer.
 */
#include "PitchShifter.h"

#include <algorithm>
#include <cmath>

void PitchShifter::prepare (double newSampleRate, float windowMs)
{
    sampleRate = newSampleRate;
    // The window is never shorter than 64 samples. For example, 50 ms at 48000 Hz gives 2400
    // samples, and the buffer then holds 8 + 4800 = 4808.
    windowSamples = std::max (64.0f, (float) ((double) windowMs * 0.001 * newSampleRate));
    bufferLength = 8 + (int) (2.0f * windowSamples);
    buffer.assign ((size_t) bufferLength, 0.0f);
    writePos = 0;
    readA = 0.0f;
    // Starting tap B one window behind tap A keeps the taps roughly half a buffer apart, so at
    // most one of them is near the write head at a time.
    readB = windowSamples;
}

namespace
{
inline float readTap (const float* data, int length, float position) noexcept
{
    const int i = (int) position;
    const float frac = position - (float) i;
    // The sample after the last slot is slot 0, so a tap between them still interpolates across
    // the wrap.
    const int next = i + 1 == length ? 0 : i + 1;
    return (data[next] - data[i]) * frac + data[i];
}

inline float tapWeight (int writePos, float position, float length) noexcept
{
    // Lower wrap first: a distance that the addition rounds up to exactly the length still ends at 0.
    float distance = (float) writePos - position;

    while (distance < 0.0f)
        distance += length;

    while (distance >= length)
        distance -= length;

    // The weight is a triangle that is 0 at distance 0 and at the full length, and 1 at half the
    // length. For example, a distance of 1202 in a 4808 buffer gives 1 - |0.5 - 1| = 0.5.
    return 1.0f - std::abs ((distance / length) * 2.0f - 1.0f);
}

inline float advanceTap (float position, float ratio, float length) noexcept
{
    position += ratio;

    while (position >= length)
        position -= length;

    while (position < 0.0f)
        position += length;

    return position;
}
} // namespace

float PitchShifter::processSample (float input) noexcept
{
    float* const data = buffer.data();
    const int length = bufferLength;
    const float lengthF = (float) length;

    // Written before the taps read, so a tap standing on the write head sees this sample.
    data[writePos] = input;

    const float sA = readTap (data, length, readA);
    const float sB = readTap (data, length, readB);
    const float wA = tapWeight (writePos, readA, lengthF);
    const float wB = tapWeight (writePos, readB, lengthF);
    const float weightSum = wA + wB;
    // The weights need not sum to 1, so dividing by their sum keeps the level steady. If both
    // weights are near zero, the output is silence instead of a division by almost nothing.
    const float output = weightSum > 1.0e-6f ? (wB * sB + wA * sA) / weightSum : 0.0f;

    writePos = writePos + 1 == length ? 0 : writePos + 1;
    readA = advanceTap (readA, ratio, lengthF);
    readB = advanceTap (readB, ratio, lengthF);

    return output;
}
