/*
 * Times three pitch detector operations at 44.1, 48, 96 and 192 kHz: a full analysis, the
 * reference analysis, and one hop of incoming samples. The helper `makeFilledDetector` primes
 * every detector with the same seeded, noisy 220 Hz tone. Because of that, `analyse` and
 * `analyseReference` repeat work on an identical window. `pushHop` also chooses a vector path and
 * skips any path the CPU lacks.
 */
#include "engine/PitchDetector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
// A prepared detector whose window holds a voice-like tone with some noise on it.
PitchDetector makeFilledDetector (double sampleRate)
{
    PitchDetector detector;
    detector.prepare (sampleRate);

    // The fixed seed makes the noise identical across runs and rates, so the timings compare like
    // with like.
    std::mt19937 rng (42u);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    const double twoPi = 6.283185307179586;

    // This pushes more than a full window of samples, so every slot in the window has been written
    // by the tone.
    for (int i = 0; i < detector.bufferSize + 123; ++i)
        detector.pushSample ((float) (0.5 * std::sin (twoPi * 220.0 * i / sampleRate)) + noise (rng));

    return detector;
}

void analyse (benchmark::State& state)
{
    auto detector = makeFilledDetector ((double) state.range (0));

    for (auto _ : state)
    {
        detector.analyse();
        benchmark::DoNotOptimize (detector.frequency);
        // No samples arrive between iterations, so each pass analyses the very same window again.
        benchmark::ClobberMemory();
    }
}

void analyseReference (benchmark::State& state)
{
    auto detector = makeFilledDetector ((double) state.range (0));

    for (auto _ : state)
    {
        detector.analyseReference();
        benchmark::DoNotOptimize (detector.frequency);
        benchmark::ClobberMemory();
    }
}

// Pushing a whole hop: 512 pushes, whose running sums add up to one analysis, on each vector path.
void pushHop (benchmark::State& state)
{
    const auto path = (StreamingDifference::VectorPath) state.range (1);
    // When the path is unsupported, the function returns before the timing loop, so the run shows
    // only the error.
    if (!StreamingDifference::isSupported (path))
    {
        state.SkipWithError ("this CPU lacks the vector path");
        return;
    }

    auto detector = makeFilledDetector ((double) state.range (0));
    detector.setVectorPath (path);

    for (auto _ : state)
    {
        // The same ramp is pushed on every iteration, and its values do not matter for timing.
        for (int i = 0; i < detector.hopSize; ++i)
            detector.pushSample ((float) i * 1.0e-3f);

        benchmark::DoNotOptimize (detector.frequency);
    }
}
} // namespace

BENCHMARK (analyse)
    ->Name ("PitchDetector/analyse")
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Arg (192000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (analyseReference)
    ->Name ("PitchDetector/analyseReference")
    ->Arg (44100)
    ->Arg (48000)
    ->Arg (96000)
    ->Arg (192000)
    ->Unit (benchmark::kMicrosecond);
// The cross product registers 12 cases, 4 rates by the 3 paths 0, 1 and 2.
BENCHMARK (pushHop)
    ->Name ("PitchDetector/pushHop")
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 0, 1, 2 } })
    ->ArgNames ({ "rate", "path" })
    ->Unit (benchmark::kMicrosecond);
