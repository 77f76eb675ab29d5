#pragma once

#include "processor/LumraAudioProcessor.h"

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
