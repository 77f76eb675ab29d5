#pragma once

#include <cstddef>
#include <vector>

/** Measurements of rendered test signals, independent of the code under test. */
namespace SignalAnalysis
{
/** Root mean square of the samples. */
double rms (const float* samples, std::size_t count);

/** Amplitude of the component at the given frequency (single-bin DFT with a Hann window),
    scaled so that a full-scale sine at exactly that frequency measures about 1. */
double toneAmplitude (const float* samples, std::size_t count, double frequency, double sampleRate);

/** The frequency of a periodic signal from its rising zero crossings, interpolated between samples. */
double zeroCrossingFrequency (const float* samples, std::size_t count, double sampleRate);

/** Frequency of the strongest spectral component between minHz and maxHz, searched on a
    fine grid of single-bin DFTs and refined by parabolic interpolation. */
double strongestFrequency (
    const float* samples, std::size_t count, double sampleRate, double minHz, double maxHz, double stepHz = 1.0);

/** A sine of the given amplitude, frequency and starting phase (radians). */
std::vector<float>
sine (std::size_t count, double frequency, double sampleRate, double amplitude = 1.0, double phase = 0.0);

/** Cents from reference to frequency. */
double cents (double frequency, double reference);
} // namespace SignalAnalysis
