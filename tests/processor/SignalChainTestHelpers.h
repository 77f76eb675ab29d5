#pragma once

#include "processor/LumraAudioProcessor.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

// Driving the processor as the standalone player does: parameters set through their host
// interface, then the signal pushed through processBlock in blocks.
namespace SignalChainTestHelpers
{
using Setting = std::pair<const char*, float>;

inline void setParameter (LumraAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline void setParameters (LumraAudioProcessor& processor, std::initializer_list<Setting> settings)
{
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Runs the whole signal through processBlock in blocks of blockSize (the last may be shorter)
    and returns the processed channels. With one channel only `left` is used and returned. */
inline Stereo process (LumraAudioProcessor& processor, Stereo signal, int blockSize, int numChannels = 2)
{
    const auto total = (int) signal.left.size();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        buffer.setSize (numChannels, n, false, false, true);
        buffer.copyFrom (0, 0, signal.left.data() + start, n);
        if (numChannels > 1)
            buffer.copyFrom (1, 0, signal.right.data() + start, n);

        processor.processBlock (buffer, midi);

        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, signal.left.begin() + start);
        if (numChannels > 1)
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, signal.right.begin() + start);
    }

    return signal;
}

/** A sung A3 with 5 Hz vibrato of ±3 % and six harmonics, the n-th at level / n, as a voice is. */
inline std::vector<float> sungA3 (size_t count, double sampleRate, double level)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    std::vector<float> voice (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto phase = twoPi * (220.0 * t + 0.03 * 220.0 / 5.0 * std::sin (twoPi * 5.0 * t));
        double s = 0.0;
        for (int harmonic = 1; harmonic <= 6; ++harmonic)
            s += level / harmonic * std::sin (harmonic * phase);
        voice[i] = (float) s;
    }
    return voice;
}

inline std::vector<float> constant (size_t count, float value) { return std::vector<float> (count, value); }

inline std::vector<float> noise (size_t count, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> samples (count);
    for (auto& s : samples)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return samples;
}
} // namespace SignalChainTestHelpers
