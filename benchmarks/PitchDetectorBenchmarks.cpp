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

    std::mt19937 rng (42u);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    const double twoPi = 6.283185307179586;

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

// Pushing a whole hop: one analysis plus 511 plain pushes, the cost the audio thread sees.
void pushHop (benchmark::State& state)
{
    auto detector = makeFilledDetector ((double) state.range (0));

    for (auto _ : state)
    {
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
BENCHMARK (pushHop)->Name ("PitchDetector/pushHop")->Arg (44100)->Arg (192000)->Unit (benchmark::kMicrosecond);
