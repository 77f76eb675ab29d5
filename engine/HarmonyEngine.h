#pragma once

#include "MusicalContext.h"
#include "PitchShifter.h"

#include <juce_dsp/juce_dsp.h>

/** One harmony voice: a detuned unison copy, a harmony copy, an onset delay and a pan position.
    It has no behaviour of its own; the engine reads and writes its members.
*/
class HarmonyVoice
{
public:
    PitchShifter detune;
    PitchShifter harmony;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> timing { 8192 };
    float pan = 0.0f;
};

/** Renders up to 33 transposed, detuned, delayed and panned voices plus an octave-down voice. */
class HarmonyEngine
{
public:
    static constexpr int maxVoices = 33;

    HarmonyEngine();

    /** Sizes and clears every buffer for the sample rate. Allocates. */
    void prepare (double newSampleRate);

    /** Per-block voice settings: count, stereo width, onset spread in ms, octave-down level and
        the musical context. Call once before each block's samples.
    */
    void
    updateVoices (int voices, float width, float timingMs, float lowOctave, const MusicalContext& context) noexcept;

    /** Renders one mono input sample into a stereo pair, overwriting left and right.
        The voices' pan gains are the ones worked out from their pans in the last updateVoices().
    */
    void processSample (float input, float harmonyMix, float& left, float& right) noexcept;

    double sampleRate = 44100.0;
    int numVoices = 1;
    float lowOctaveLevel = 0.0f;
    HarmonyVoice voices[maxVoices];
    HarmonyVoice lowVoice;

private:
    // Fixed for a whole block, so updateVoices works them out once instead of every sample.
    float voiceGain = 1.0f;
    float leftGains[maxVoices] {};
    float rightGains[maxVoices] {};
};
