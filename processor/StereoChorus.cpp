/*
 * Runs each channel through its own linearly interpolated delay line, whose delay a sine
 * oscillator sweeps, and blends the result with the dry input. prepare sizes the lines for the
 * sample rate and then resets them, restarting the oscillators a quarter cycle apart;
 * processSample reads the depth set by setDepth for both sweep rate and width.
 */
#include "StereoChorus.h"

#include <cmath>

void StereoChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // 20 ms covers the widest sweep (8 + 7 ms) with room to spare
    const auto capacity = 8 + static_cast<int> (0.02 * sampleRate);

    for (auto& line : lines)
    {
        line.prepare ({ sampleRate, 512, 1 });
        line.setMaximumDelayInSamples (capacity);
    }

    reset();
}

void StereoChorus::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    phaseL = 0.0f;
    phaseR = 0.25f;
}

void StereoChorus::setDepth (float chorusValue) noexcept
{
    depth = chorusValue < 0.0f ? 0.0f : (chorusValue > 1.0f ? 1.0f : chorusValue);
}

std::pair<float, float> StereoChorus::processSample (float inL, float inR, float mix) noexcept
{
    // Depth 0 gives 0.35 Hz and a 1 ms swing; depth 1 gives 1 Hz and 7 ms.
    const auto rate = 0.65f * depth + 0.35f;
    const auto increment = static_cast<float> (static_cast<double> (rate) / sampleRate);
    const auto swing = 6.0f * depth + 1.0f;

    constexpr float twoPi = 6.2831855f;
    const auto sL = std::sin (phaseL * twoPi);
    const auto sR = std::sin (phaseR * twoPi);

    lines[0].pushSample (0, inL);
    lines[1].pushSample (0, inR);

    const auto rateFloat = static_cast<float> (sampleRate);
    // At depth 1 and 48 kHz, the delay runs from (8 - 7) ms = 48 samples to (8 + 7) ms = 720
    // samples.
    lines[0].setDelay ((swing * sL + 8.0f) * 0.001f * rateFloat);
    lines[1].setDelay ((swing * sR + 8.0f) * 0.001f * rateFloat);

    const auto wetL = lines[0].popSample (0);
    const auto wetR = lines[1].popSample (0);

    // The increment stays far below 1, so one subtraction keeps each phase in 0..1.
    phaseL += increment;
    if (phaseL >= 1.0f)
        phaseL -= 1.0f;

    phaseR += increment;
    if (phaseR >= 1.0f)
        phaseR -= 1.0f;

    return { inL + (wetL - inL) * mix, inR + (wetR - inR) * mix };
}
