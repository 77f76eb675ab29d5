#include "HarmonyEngine.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define LUMRA_ENGINE_SSE2 1
#else
 #define LUMRA_ENGINE_SSE2 0
#endif

namespace
{
constexpr float shifterWindowMs = 55.0f;
constexpr float lowOctaveThreshold = 1.0e-4f;

#if LUMRA_ENGINE_SSE2
/*  Runs four shifters (one per voice) on their voices' input samples, one shifter per register
    lane. Every lane performs exactly the operations of PitchShifter::processSample in the same
    order and precision, so the results are bit-identical; only the reads of the circular buffers
    stay scalar.

    The single conditional wraps match the shifter's wrap loops because the engine keeps every tap
    in [0, bufferLength) with ratios far below bufferLength, so no wrap loop ever runs twice.
*/
struct TapResult
{
    __m128 sample;
    __m128 weight;
};

inline TapResult
readTaps (__m128 position, float* const* data, __m128i lengthI, __m128 lengthF, __m128 writeHead) noexcept
{
    const __m128i whole = _mm_cvttps_epi32 (position);
    const __m128 frac = _mm_sub_ps (position, _mm_cvtepi32_ps (whole));
    __m128i next = _mm_add_epi32 (whole, _mm_set1_epi32 (1));
    next = _mm_andnot_si128 (_mm_cmpeq_epi32 (next, lengthI), next);

    alignas (16) int here[4];
    alignas (16) int there[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (here), whole);
    _mm_store_si128 (reinterpret_cast<__m128i*> (there), next);

    const __m128 first = _mm_setr_ps (data[0][here[0]], data[1][here[1]], data[2][here[2]], data[3][here[3]]);
    const __m128 second = _mm_setr_ps (data[0][there[0]], data[1][there[1]], data[2][there[2]], data[3][there[3]]);

    // Distance behind the write head, lower wrap first, then the triangle weight.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    __m128 distance = _mm_sub_ps (writeHead, position);
    distance = _mm_add_ps (distance, _mm_and_ps (_mm_cmplt_ps (distance, zero), lengthF));
    distance = _mm_sub_ps (distance, _mm_and_ps (_mm_cmpge_ps (distance, lengthF), lengthF));
    const __m128 centred = _mm_sub_ps (_mm_mul_ps (_mm_div_ps (distance, lengthF), _mm_set1_ps (2.0f)), one);

    return { _mm_add_ps (_mm_mul_ps (_mm_sub_ps (second, first), frac), first),
             _mm_sub_ps (one, _mm_andnot_ps (_mm_set1_ps (-0.0f), centred)) };
}

inline __m128 advanceTaps (__m128 position, __m128 ratio, __m128 lengthF) noexcept
{
    // Upper wrap first, then the lower one.
    position = _mm_add_ps (position, ratio);
    position = _mm_sub_ps (position, _mm_and_ps (_mm_cmpge_ps (position, lengthF), lengthF));
    return _mm_add_ps (position, _mm_and_ps (_mm_cmplt_ps (position, _mm_setzero_ps()), lengthF));
}

inline __m128 processFourShifters (PitchShifter* const* shifters, const float* input) noexcept
{
    float* data[4];
    alignas (16) int writePos[4];
    alignas (16) int length[4];
    alignas (16) float readA[4];
    alignas (16) float readB[4];
    alignas (16) float ratio[4];

    for (int k = 0; k < 4; ++k)
    {
        auto& shifter = *shifters[k];
        data[k] = shifter.buffer.data();
        writePos[k] = shifter.writePos;
        length[k] = shifter.bufferLength;
        readA[k] = shifter.readA;
        readB[k] = shifter.readB;
        ratio[k] = shifter.ratio;

        // Written before the taps read, so a tap standing on the write head sees this sample.
        data[k][writePos[k]] = input[k];
    }

    const __m128i lengthI = _mm_load_si128 (reinterpret_cast<const __m128i*> (length));
    const __m128 lengthF = _mm_cvtepi32_ps (lengthI);
    const __m128i writeHeadI = _mm_load_si128 (reinterpret_cast<const __m128i*> (writePos));
    const __m128 writeHead = _mm_cvtepi32_ps (writeHeadI);
    const __m128 positionA = _mm_load_ps (readA);
    const __m128 positionB = _mm_load_ps (readB);

    const auto a = readTaps (positionA, data, lengthI, lengthF, writeHead);
    const auto b = readTaps (positionB, data, lengthI, lengthF, writeHead);

    const __m128 weightSum = _mm_add_ps (a.weight, b.weight);
    const __m128 weighted = _mm_add_ps (_mm_mul_ps (b.weight, b.sample), _mm_mul_ps (a.weight, a.sample));
    const __m128 audible = _mm_cmpgt_ps (weightSum, _mm_set1_ps (1.0e-6f));
    const __m128 output = _mm_and_ps (audible, _mm_div_ps (weighted, weightSum));

    __m128i nextWrite = _mm_add_epi32 (writeHeadI, _mm_set1_epi32 (1));
    nextWrite = _mm_andnot_si128 (_mm_cmpeq_epi32 (nextWrite, lengthI), nextWrite);
    _mm_store_si128 (reinterpret_cast<__m128i*> (writePos), nextWrite);

    const __m128 ratios = _mm_load_ps (ratio);
    _mm_store_ps (readA, advanceTaps (positionA, ratios, lengthF));
    _mm_store_ps (readB, advanceTaps (positionB, ratios, lengthF));

    for (int k = 0; k < 4; ++k)
    {
        auto& shifter = *shifters[k];
        shifter.writePos = writePos[k];
        shifter.readA = readA[k];
        shifter.readB = readB[k];
    }

    return output;
}
#endif
} // namespace

HarmonyEngine::HarmonyEngine()
{
    // The gains of centred voices, matching the pans that the voices are constructed with.
    std::fill (std::begin (leftGains), std::end (leftGains), std::sqrt (0.5f));
    std::fill (std::begin (rightGains), std::end (rightGains), std::sqrt (0.5f));
}

void HarmonyEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    const int maxDelay = 8 + (int) (0.04 * newSampleRate);
    const juce::dsp::ProcessSpec spec { newSampleRate, 512, 1 };

    for (auto& voice : voices)
    {
        voice.detune.prepare (newSampleRate, shifterWindowMs);
        voice.harmony.prepare (newSampleRate, shifterWindowMs);
        voice.timing.prepare (spec);
        voice.timing.setMaximumDelayInSamples (maxDelay);
    }

    // Only the low voice's detune shifter and delay line are ever run; its delay stays 0.
    lowVoice.detune.prepare (newSampleRate, shifterWindowMs);
    lowVoice.timing.prepare (spec);
    lowVoice.timing.setMaximumDelayInSamples (64);
    lowVoice.detune.ratio = 0.5f;
}

void HarmonyEngine::updateVoices (
    int voiceCount, float width, float timingMs, float lowOctave, const MusicalContext& context) noexcept
{
    lowOctaveLevel = lowOctave;

    const int n = voiceCount < 1 ? 1 : std::min (voiceCount, maxVoices);
    numVoices = n;
    voiceGain = 1.0f / std::sqrt ((float) n);

    const bool knownChord = context.chord >= 0 && context.chord < 5;
    const float rate = (float) sampleRate;

    for (int i = 0; i < n; ++i)
    {
        auto& voice = voices[i];

        const float pos = n > 1 ? ((float) i + (float) i) / (float) (n - 1) - 1.0f : 0.0f;
        voice.pan = pos * width;
        leftGains[i] = std::sqrt ((1.0f - voice.pan) * 0.5f);
        rightGains[i] = std::sqrt ((1.0f + voice.pan) * 0.5f);

        voice.detune.ratio = std::pow (2.0f, pos * 9.0f / 1200.0f);

        const int steps = knownChord ? chordSteps[context.chord][i % 3] : 0;
        const float interval = scaleStepInterval (context, steps);
        voice.harmony.ratio = std::pow (2.0f, (interval * 100.0f + pos * 4.0f) / 1200.0f);

        const float fraction = n > 1 ? (float) i / (float) (n - 1) : 0.0f;
        float delay = fraction * timingMs * 0.001f * rate;

        // Clamped here rather than by the line so that no value (NaN included) reaches it out of range.
        if (!(delay > 0.0f))
            delay = 0.0f;

        delay = std::min (delay, (float) voice.timing.getMaximumDelayInSamples());
        voice.timing.setDelay (delay);
    }
}

void HarmonyEngine::processSample (float input, float harmonyMix, float& left, float& right) noexcept
{
    const int n = numVoices;

    // Each voice's own steps run in their usual order, but the voices are worked on in passes:
    // delay lines, then shifters four voices at a time, then the sums. The sums are still taken
    // voice by voice in index order, and the octave-down voice comes last, so no result changes.
    float delayed[maxVoices];
    float mixed[maxVoices];

    // Worked out first so that its divisions overlap the voices' work; added last, as always.
    const bool runLowVoice = lowOctaveLevel > lowOctaveThreshold;
    float lowOutput = 0.0f;

    if (runLowVoice)
    {
        lowVoice.timing.pushSample (0, input);
        const float s = lowVoice.timing.popSample (0);
        lowOutput = lowVoice.detune.processSample (s) * lowOctaveLevel;
    }

    int delayedCount = 0;

    const auto delayVoicesUpTo = [&] (int end) noexcept
    {
        for (; delayedCount < end; ++delayedCount)
        {
            auto& timing = voices[delayedCount].timing;
            timing.pushSample (0, input);
            delayed[delayedCount] = timing.popSample (0);
        }
    };

    int i = 0;

#if LUMRA_ENGINE_SSE2
    // The delay lines of the next four voices run ahead of each group of shifters: their integer
    // divisions then overlap the shifters' arithmetic instead of queuing on their own.
    delayVoicesUpTo (std::min (n, 4));

    for (; i + 4 <= n; i += 4)
    {
        delayVoicesUpTo (std::min (n, i + 8));

        PitchShifter* const detuneShifters[4] = {
            &voices[i].detune, &voices[i + 1].detune, &voices[i + 2].detune, &voices[i + 3].detune
        };
        PitchShifter* const harmonyShifters[4] = {
            &voices[i].harmony, &voices[i + 1].harmony, &voices[i + 2].harmony, &voices[i + 3].harmony
        };

        const __m128 a = processFourShifters (detuneShifters, delayed + i);
        const __m128 b = processFourShifters (harmonyShifters, delayed + i);
        _mm_storeu_ps (mixed + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (b, a), _mm_set1_ps (harmonyMix)), a));
    }
#endif

    delayVoicesUpTo (n);

    for (; i < n; ++i)
    {
        const float a = voices[i].detune.processSample (delayed[i]);
        const float b = voices[i].harmony.processSample (delayed[i]);
        mixed[i] = (b - a) * harmonyMix + a;
    }

    const float g = voiceGain;
    float sumLeft = 0.0f;
    float sumRight = 0.0f;

    for (int v = 0; v < n; ++v)
    {
        sumLeft += leftGains[v] * mixed[v] * g;
        sumRight += rightGains[v] * mixed[v] * g;
    }

    if (runLowVoice)
    {
        sumLeft += lowOutput;
        sumRight += lowOutput;
    }

    left = sumLeft;
    right = sumRight;
}
