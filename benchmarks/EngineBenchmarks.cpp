/*
 * Benchmarks the project's pitch shifter and harmony engine against the literal versions in the
 * test tree, feeding each the same synthetic voice. The helper `makeVoiceLikeInput` builds 8192
 * samples (16 blocks of 512). `runShifter` pushes them through one shifter sample by sample.
 * `runEngine` refreshes the voices at the start of every 512-sample block, then renders each
 * sample to a stereo pair. Both report their throughput as counters that the library divides by
 * measured time.
 */
#include "engine/HarmonyEngine.h"
#include "engine/PitchShifter.h"
#include "tests/engine/LiteralHarmonyEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double benchmarkRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> makeVoiceLikeInput()
{
    // A 220 Hz tone with a few harmonics: every tap reads real, changing audio.
    std::vector<float> input ((size_t) blockSize * 16);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const double t = (double) i / benchmarkRate;
        input[i] = (float) (0.5 * std::sin (2.0 * M_PI * 220.0 * t) + 0.2 * std::sin (2.0 * M_PI * 440.0 * t) +
                            0.1 * std::sin (2.0 * M_PI * 660.0 * t));
    }

    return input;
}

template <typename Shifter>
void runShifter (benchmark::State& state)
{
    Shifter shifter;
    // Every benchmark shares the 48 kHz rate; the second argument is passed through unchanged.
    shifter.prepare (benchmarkRate, 55.0f);
    shifter.ratio = 1.2599f;
    const auto input = makeVoiceLikeInput();

    for (auto _ : state)
    {
        for (const float x : input)
            benchmark::DoNotOptimize (shifter.processSample (x));
    }

    // The counter is kIsRate with kInvert, so it reports time divided by (iterations × 8192 ×
    // 1e-9), which is nanoseconds per sample.
    state.SetItemsProcessed (state.iterations() * (int64_t) input.size());
    state.counters["nsPerSample"] = benchmark::Counter ((double) state.iterations() * (double) input.size() * 1.0e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Engine>
void runEngine (benchmark::State& state)
{
    // The voice count comes from the Arg values registered below, 33 or 5.
    const int voices = (int) state.range (0);
    Engine engine;
    engine.prepare (benchmarkRate);

    MusicalContext context;
    context.midiNote = 57.0f;
    const auto input = makeVoiceLikeInput();
    float left = 0.0f, right = 0.0f;

    for (auto _ : state)
    {
        // Because 8192 is an exact multiple of 512, the inner loop never reads past the end of the
        // input.
        for (size_t start = 0; start < input.size(); start += blockSize)
        {
            // The call sits outside the per-sample loop, so its cost is spread over 512 samples,
            // once per block.
            engine.updateVoices (voices, 0.6f, 8.0f, 0.25f, context);

            for (size_t i = start; i < start + blockSize; ++i)
            {
                engine.processSample (input[i], 0.5f, left, right);
                benchmark::DoNotOptimize (left);
                benchmark::DoNotOptimize (right);
            }
        }
    }

    const double samples = (double) state.iterations() * (double) input.size();
    state.SetItemsProcessed ((int64_t) samples);
    // Seconds of audio rendered per second of processing on this one core.
    state.counters["realTime"] = benchmark::Counter (samples / benchmarkRate, benchmark::Counter::kIsRate);
    state.counters["nsPerSample"] =
        benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Two shifters per voice plus the octave-down voice's one.
    state.counters["nsPerShifterSample"] = benchmark::Counter (
        samples * (2.0 * voices + 1.0) * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_PitchShifter (benchmark::State& state) { runShifter<PitchShifter> (state); }
static void BM_PitchShifterLiteral (benchmark::State& state) { runShifter<LiteralPitchShifter> (state); }
static void BM_HarmonyEngine48k (benchmark::State& state) { runEngine<HarmonyEngine> (state); }
static void BM_HarmonyEngine48kLiteral (benchmark::State& state) { runEngine<LiteralHarmonyEngine> (state); }

BENCHMARK (BM_PitchShifter);
BENCHMARK (BM_PitchShifterLiteral);
// Each Arg is a separate run, one with 33 voices and one with 5, both reported in microseconds.
BENCHMARK (BM_HarmonyEngine48k)->Arg (33)->Arg (5)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HarmonyEngine48kLiteral)->Arg (33)->Arg (5)->Unit (benchmark::kMicrosecond);
