#pragma once

#include <juce_dsp/juce_dsp.h>

/** A fixed 90 ms echo with a low-pass and a soft drive in its feedback path.

    The first repeat comes out at the input's level; only what is fed back is filtered and
    driven, so each later repeat is darker and never runs away.
*/
class FeedbackEcho
{
public:
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    FeedbackEcho() = default;

    void prepare (double newSampleRate);

    /** Maps the tone control (-1 dark .. +1 bright) onto the feedback low-pass coefficient. */
    void setTone (float tone) noexcept;

    /** One sample through the echo; returns the delayed sample. */
    float processSample (float input, float feedback) noexcept;

    double sampleRate = 44100.0;
    float toneCoefficient = 0.3f;
    float lowpassState = 0.0f;
    float feedbackSample = 0.0f;
    DelayLine line { 8192 };
};
