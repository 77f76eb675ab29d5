/*
 * Measures test signals in double precision. rms and a Hann-windowed single-frequency DFT give
 * amplitude, and rising zero crossings or a grid search over that DFT give frequency. A sine
 * generator and a cents conversion are also provided.
 */
#include "SignalAnalysis.h"

#include <cmath>

namespace SignalAnalysis
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

double rms (const float* samples, std::size_t count)
{
    if (count == 0)
        return 0.0;

    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += (double) samples[i] * (double) samples[i];

    return std::sqrt (sum / (double) count);
}

double toneAmplitude (const float* samples, std::size_t count, double frequency, double sampleRate)
{
    // The window divides by count - 1, so fewer than two samples measure 0.
    if (count < 2)
        return 0.0;

    double re = 0.0, im = 0.0, windowSum = 0.0;
    const auto w = twoPi * frequency / sampleRate;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto window = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) (count - 1));
        const auto x = (double) samples[i] * window;
        re += x * std::cos (w * (double) i);
        im -= x * std::sin (w * (double) i);
        windowSum += window;
    }

    // A sine of amplitude A at the probed frequency sums to about A / 2 times windowSum, so
    // doubling and dividing by windowSum returns about A.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double zeroCrossingFrequency (const float* samples, std::size_t count, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (std::size_t i = 1; i < count; ++i)
    {
        const auto a = samples[i - 1], b = samples[i];
        if (a < 0.0f && b >= 0.0f)
        {
            // Linear interpolation of the zero between samples: a = -0.2, b = 0.6 at i = 10 gives
            // 9 + 0.25 = 9.25.
            const auto position = (double) (i - 1) + (double) (-a) / (double) (b - a);
            if (first < 0.0)
                first = position;
            last = position;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;

    // crossings - 1 whole periods span first to last, e.g. 11 crossings 480 samples apart at 48000
    // Hz give 1000 Hz.
    return sampleRate * (double) (crossings - 1) / (last - first);
}

double strongestFrequency (
    const float* samples, std::size_t count, double sampleRate, double minHz, double maxHz, double stepHz)
{
    double bestFrequency = minHz, bestAmplitude = -1.0;

    for (double f = minHz; f <= maxHz; f += stepHz)
    {
        const auto a = toneAmplitude (samples, count, f, sampleRate);
        if (a > bestAmplitude)
        {
            bestAmplitude = a;
            bestFrequency = f;
        }
    }

    const auto left = toneAmplitude (samples, count, bestFrequency - stepHz, sampleRate);
    const auto right = toneAmplitude (samples, count, bestFrequency + stepHz, sampleRate);
    const auto denominator = left - 2.0 * bestAmplitude + right;
    auto refined = bestFrequency;
    // A parabola through the three amplitudes moves the peak toward the larger neighbour: left
    // 0.8, best 1.0, right 0.9 give 0.5 * -0.1 / -0.3, about +0.17 step.
    if (std::abs (denominator) > 1e-12)
        refined += 0.5 * stepHz * (left - right) / denominator;

    return refined;
}

std::vector<float> sine (std::size_t count, double frequency, double sampleRate, double amplitude, double phase)
{
    std::vector<float> out (count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = (float) (amplitude * std::sin (twoPi * frequency * (double) i / sampleRate + phase));
    return out;
}

double cents (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }
} // namespace SignalAnalysis
