/*
 * A single feedback echo: prepare() sets up a 90 ms delay line, and each sample's feedback is
 * low-passed and tanh-driven before being added to the next input.
 */
#include "FeedbackEcho.h"

#include <cmath>

void FeedbackEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    line.prepare ({ sampleRate, 512, 1 });
    line.setMaximumDelayInSamples (8 + static_cast<int> (0.15 * sampleRate));
    line.setDelay (static_cast<float> (sampleRate) * 0.09f);
    line.reset();

    lowpassState = 0.0f;
    feedbackSample = 0.0f;
}

void FeedbackEcho::setTone (float tone) noexcept
{
    const auto t = tone < -1.0f ? -1.0f : (tone > 1.0f ? 1.0f : tone);
    // The tone is clamped first: -1 gives 0.05, 0 gives 0.485 and +1 gives 0.92.
    toneCoefficient = (t + 1.0f) * 0.87f * 0.5f + 0.05f;
}

float FeedbackEcho::processSample (float input, float feedback) noexcept
{
    line.pushSample (0, input + feedbackSample);
    const auto e = line.popSample (0);

    lowpassState = lowpassState + (e - lowpassState) * toneCoefficient;
    feedbackSample = std::tanh (lowpassState * (1.0f + 1.5f * feedback)) * feedback;

    return e;
}
