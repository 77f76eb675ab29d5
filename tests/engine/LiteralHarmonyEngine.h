/*
 * Shifts pitch by reading a circular buffer through two taps that move at ratio samples per write,
 * and crossfades the taps by their distance from the write head; the engine stacks up to 33
 * voices, each with a delay, a detune shifter and a harmony shifter, plus one octave-down voice.
 * prepare sizes every buffer from the rate. updateVoices then sets each voice's pan, ratios and
 * delay from the voice count and the musical context. processSample runs the voices once per input
 * sample and sums them into left and right.
 */
#pragma once

// A deliberately plain, step-by-step rendering of the harmony engine: integer modulo for every
// wrap, the pan law evaluated per voice and per sample. The real engine must match it bit for bit;
// the benchmarks run it side by side with the real one.

#include "engine/MusicalContext.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

struct LiteralPitchShifter
{
    double sampleRate = 44100.0;
    float windowSamples = 2425.0f;
    int bufferLength = 4858;
    int writePos = 0;
    float readA = 0.0f;
    float readB = 0.0f;
    float ratio = 1.0f;
    std::vector<float> buffer;

    void prepare (double rate, float windowMs)
    {
        sampleRate = rate;
        // The window is windowMs converted to samples with a floor of 64; the buffer holds two
        // windows plus eight samples, so 55 ms at 44.1 kHz gives about 2425 samples and a buffer
        // near 4859.
        windowSamples = std::max (64.0f, (float) ((double) windowMs * 0.001 * rate));
        bufferLength = 8 + (int) (2.0f * windowSamples);
        buffer.assign ((size_t) bufferLength, 0.0f);
        writePos = 0;
        readA = 0.0f;
        // Tap B starts one window behind tap A, about half the buffer away, so when one tap is
        // near the write head the other sits near its full weight.
        readB = windowSamples;
    }

    float read (float p) const
    {
        const int i = (int) p;
        const float frac = p - (float) i;
        // Interpolates linearly between slot i and the next slot, and the modulo wraps the last
        // slot's neighbour to slot 0.
        return (buffer[(size_t) ((i + 1) % bufferLength)] - buffer[(size_t) i]) * frac + buffer[(size_t) i];
    }

    float weight (float p) const
    {
        float d = (float) writePos - p;

        while (d < 0)
            d += (float) bufferLength;

        while (d >= (float) bufferLength)
            d -= (float) bufferLength;

        // Triangle over the tap's distance behind the write head: 0 at the head, 1 half a buffer
        // away. With a 4858-sample buffer, d = 2429 gives 1, so a tap fades out as it crosses the
        // newest sample.
        return 1.0f - std::fabs ((d / (float) bufferLength) * 2.0f - 1.0f);
    }

    float processSample (float input)
    {
        // The input is written before the taps are read, so a tap sitting on writePos reads this
        // very sample.
        buffer[(size_t) writePos] = input;

        const float sA = read (readA);
        const float sB = read (readB);
        const float wA = weight (readA);
        const float wB = weight (readB);
        // Normalising by the weight sum keeps the level steady through the crossfade; if both
        // weights vanish the output is 0 rather than a division by zero.
        const float out = (wA + wB > 1e-6f) ? (wB * sB + wA * sA) / (wA + wB) : 0.0f;

        writePos = (writePos + 1) % bufferLength;

        // At ratio 1 the taps keep pace with the write head and the pitch is unchanged; at 0.5
        // they fall behind half a sample per write, which lowers the pitch an octave.
        for (float* p : { &readA, &readB })
        {
            *p += ratio;

            while (*p >= (float) bufferLength)
                *p -= (float) bufferLength;

            while (*p < 0)
                *p += (float) bufferLength;
        }

        return out;
    }
};

struct LiteralHarmonyEngine
{
    struct Voice
    {
        LiteralPitchShifter detune;
        LiteralPitchShifter harmony;
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> timing { 8192 };
        float pan = 0.0f;
    };

    double sampleRate = 44100.0;
    int numVoices = 1;
    float lowOctaveLevel = 0.0f;
    Voice voices[33];
    Voice lowVoice;

    void prepare (double rate)
    {
        sampleRate = rate;
        // The timing delay can reach 40 ms plus eight samples.
        const int maxDelay = 8 + (int) (0.04 * rate);

        for (auto& v : voices)
        {
            v.detune.prepare (rate, 55.0f);
            v.harmony.prepare (rate, 55.0f);
            v.timing.prepare ({ rate, 512, 1 });
            v.timing.setMaximumDelayInSamples (maxDelay);
        }

        lowVoice.detune.prepare (rate, 55.0f);
        lowVoice.timing.prepare ({ rate, 512, 1 });
        lowVoice.timing.setMaximumDelayInSamples (64);
        // The low voice only uses its detune shifter, fixed at half speed (an octave down); its
        // harmony shifter is never prepared.
        lowVoice.detune.ratio = 0.5f;
    }

    void updateVoices (int count, float width, float timingMs, float lowOctave, const MusicalContext& context)
    {
        lowOctaveLevel = lowOctave;
        // Clamps the count to 1..33, the size of voices.
        const int n = count < 1 ? 1 : std::min (count, 33);
        numVoices = n;

        for (int i = 0; i < n; ++i)
        {
            auto& v = voices[i];
            // Spreads the voices evenly over -1..1: three voices get -1, 0 and 1, and a single
            // voice gets 0.
            const float pos = n > 1 ? ((float) i + (float) i) / (float) (n - 1) - 1.0f : 0.0f;
            v.pan = pos * width;
            // Detunes by up to ±9 cents at the outer voices.
            v.detune.ratio = powf (2.0f, pos * 9.0f / 1200.0f);

            // Chords 0..4 pick a row of chordSteps, and the voices cycle through its three
            // entries; any other chord leaves every voice at unison.
            const int steps = (context.chord >= 0 && context.chord < 5) ? chordSteps[context.chord][i % 3] : 0;
            const float interval = scaleStepInterval (context, steps);
            // Converts the semitone interval to cents and adds a spread of up to ±4 cents.
            v.harmony.ratio = powf (2.0f, (interval * 100.0f + pos * 4.0f) / 1200.0f);

            const float fraction = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
            // The delay grows from 0 for the first voice to timingMs for the last; 20 ms at 44.1
            // kHz gives the last voice 882 samples. A negative timingMs clamps to 0.
            float d = fraction * timingMs * 0.001f * (float) sampleRate;

            if (d < 0.0f)
                d = 0.0f;

            v.timing.setDelay (d);
        }
    }

    void processSample (float input, float harmonyMix, float& left, float& right)
    {
        // Shares the gain across voices: four voices get 0.5 each.
        const float g = 1.0f / sqrtf ((float) numVoices);
        float l = 0.0f, r = 0.0f;

        for (int i = 0; i < numVoices; ++i)
        {
            auto& voice = voices[i];
            voice.timing.pushSample (0, input);
            const float s = voice.timing.popSample (0);
            const float a = voice.detune.processSample (s);
            const float b = voice.harmony.processSample (s);
            // harmonyMix 0 gives the detuned voice alone, and 1 gives the harmony voice alone.
            const float v = (b - a) * harmonyMix + a;
            // Sine-law pan: pan -1 sends everything left, and pan 0 sends sqrt(0.5) to each side.
            l += sqrtf ((1.0f - voice.pan) * 0.5f) * v * g;
            r += sqrtf ((1.0f + voice.pan) * 0.5f) * v * g;
        }

        // Below the threshold the low voice is skipped entirely, so its delay and shifter state
        // stay frozen until it is turned up.
        if (lowOctaveLevel > 1e-4f)
        {
            lowVoice.timing.pushSample (0, input);
            const float s = lowVoice.timing.popSample (0);
            const float o = lowVoice.detune.processSample (s) * lowOctaveLevel;
            l += o;
            r += o;
        }

        left = l;
        right = r;
    }
};
