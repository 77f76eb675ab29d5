#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>

/** Two short modulated delays, one per channel, blended with the dry signal.

    Each line swings around 8 ms; the right oscillator runs a quarter cycle ahead of the left,
    which is what spreads the chorus across the stereo field.
*/
class StereoChorus
{
public:
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    StereoChorus() = default;

    void prepare (double newSampleRate);
    void reset() noexcept;

    /** Clamps to 0..1; the depth sets both the sweep rate and the sweep width. */
    void setDepth (float chorusValue) noexcept;

    /** One stereo sample through the chorus; mix 0 is dry, 1 is the delayed signal only. */
    std::pair<float, float> processSample (float inL, float inR, float mix) noexcept;

    double sampleRate = 44100.0;
    float depth = 0.3f;
    float phaseL = 0.0f;
    float phaseR = 0.25f;
    std::array<DelayLine, 2> lines { DelayLine (2048), DelayLine (2048) };
};
