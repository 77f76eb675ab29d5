#include "engine/HarmonyEngine.h"
#include "engine/PitchDetector.h"
#include "processor/FeedbackEcho.h"
#include "processor/LumraAudioProcessor.h"
#include "processor/StereoChorus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <vector>

// processBlock at the heaviest settings (33 voices, harmony mix 1, every effect on) over a grid of
// sample rates and block sizes, the same with fewer voices at the rates above 192 kHz, and the
// parts of the chain on their own for attribution. Every callback is timed alone and reported in
// percent of its budget (blockSize / sampleRate; 100 is the whole budget). This machine stalls on
// its own for up to tens of milliseconds, so the maximum is mostly the machine's: judge the p99,
// the lowest of a few runs. The grid alone:
// --benchmark_filter=processBlockGrid (or processBlockGrid/rate:48000/block:512 for one cell); the
// voice counts: --benchmark_filter=processBlockVoices.
namespace
{
// The attribution benchmarks' block: one pitch analysis each, as the detector's hop is 512.
constexpr int partBlockSize = 512;

// Devices offer 352.8 and 384 kHz too; the pitch analysis grows with the square of the rate.
constexpr int sampleRates[] = { 44100, 48000, 96000, 192000, 352800, 384000 };
constexpr int gridBlockSizes[] = { 32, 64, 128, 256, 512 };

// Where 33 voices no longer keep time: how many still do, at a block size devices commonly use.
constexpr int highSampleRates[] = { 352800, 384000 };
constexpr int voiceCountBlockSize = 256;
constexpr int voiceCounts[] = { 1, 5, 9, 17, 25, 33 };

// Over a thousand callbacks even in the grid's sparsest cell (512 samples at 44.1 kHz), so the
// p99 rests on more than a handful of blocks. The whole grid runs in about six minutes, four of them
// at 352.8 and 384 kHz, where the chain runs slower than real time.
constexpr double gridTimedSeconds = 20.0;
// Caches and the first touches of buffers settle within this; none of it is timed.
constexpr double gridWarmUpSeconds = 0.5;

// The processor's preset manager writes into the user's application-data folder: keep the
// benchmark's HOME in a temporary folder, set before JUCE resolves any location.
struct TemporaryHome
{
    TemporaryHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "lumra-bench-home-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
        {
            folder = pattern;
            std::filesystem::create_directories (folder / ".config");
            setenv ("HOME", folder.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        }
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    std::filesystem::path folder;
};

const TemporaryHome temporaryHome;

// A voice-like tone: a fundamental with falling harmonics and a little noise, at 220 Hz.
std::vector<float> makeVoice (double sampleRate, int numSamples)
{
    juce::Random random (42);
    std::vector<float> samples ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        double s = 0.0;
        for (int h = 1; h <= 8; ++h)
            s += 0.25 / h * std::sin (juce::MathConstants<double>::twoPi * 220.0 * h * i / sampleRate);
        samples[(size_t) i] = (float) s + 0.01f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

void setParameter (LumraAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Percent rather than fractions: the console shows fractions under 0.01 with an SI prefix ("9.5m").
// The real-time factor is the budget of all the blocks over their time.
void reportShares (benchmark::State& state, std::vector<double>& blockSeconds, double budgetSeconds)
{
    if (blockSeconds.empty())
        return;

    double total = 0.0;
    for (const auto t : blockSeconds)
        total += t;

    std::sort (blockSeconds.begin(), blockSeconds.end());
    state.counters["xRealTime"] = budgetSeconds * (double) blockSeconds.size() / total;
    const auto percentOfBudget = [&] (size_t index) { return 100.0 * blockSeconds[index] / budgetSeconds; };
    state.counters["medianPercent"] = percentOfBudget (blockSeconds.size() / 2);
    state.counters["p99Percent"] = percentOfBudget (blockSeconds.size() * 99 / 100);
    state.counters["maxPercent"] = percentOfBudget (blockSeconds.size() - 1);
}

template <typename Body>
double secondsFor (Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

template <typename Body>
void timeBlocks (benchmark::State& state, double sampleRate, Body&& processOneBlock)
{
    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 16);

    for (auto _ : state)
    {
        const auto seconds = secondsFor (processOneBlock);
        state.SetIterationTime (seconds);
        blockSeconds.push_back (seconds);
    }

    reportShares (state, blockSeconds, partBlockSize / sampleRate);
}

void setAllOn (LumraAudioProcessor& processor, int voices)
{
    for (const auto& [id, value] : { std::pair { "voices", (float) voices },
                                     { "harmonyMix", 1.0f },
                                     { "voicesMix", 1.0f },
                                     { "lowOctave", 0.5f },
                                     { "chorus", 0.6f },
                                     { "reverb", 0.5f },
                                     { "feedback", 0.5f },
                                     { "characterMix", 1.0f } })
        setParameter (processor, id, value);
}

void timeCallbacks (benchmark::State& state, double sampleRate, int blockSize, int voices)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    LumraAudioProcessor processor;
    setAllOn (processor, voices);
    processor.prepareToPlay (sampleRate, blockSize);

    // Blocks shorter than the detector's hop carry its analysis only now and then: both spans
    // hold whole periods of hop and block, so every block size times the same analyses, starting
    // at the same phase. The hop is read from a detector so that the spans follow it if it changes.
    PitchDetector detector;
    detector.prepare (sampleRate);
    const auto period = std::lcm (detector.hopSize, blockSize);
    const auto blocksFor = [&] (double seconds)
    { return (int) std::ceil (seconds * sampleRate / period) * (period / blockSize); };

    const auto voice = makeVoice (sampleRate, (int) sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    size_t position = 0;

    auto nextBlock = [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = voice[position];
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
            position = (position + 1) % voice.size();
        }
    };

    const auto warmUpBlocks = blocksFor (gridWarmUpSeconds);
    for (int block = 0; block < warmUpBlocks; ++block)
    {
        nextBlock();
        processor.processBlock (buffer, midi);
    }

    const auto timedBlocks = blocksFor (gridTimedSeconds);
    std::vector<double> blockSeconds;
    blockSeconds.reserve ((size_t) timedBlocks);

    // One batch of all the blocks: the Iterations column shows the callbacks timed and the Time
    // column the mean callback.
    while (state.KeepRunningBatch (timedBlocks))
    {
        double total = 0.0;
        for (int block = 0; block < timedBlocks; ++block)
        {
            nextBlock();
            const auto seconds = secondsFor ([&] { processor.processBlock (buffer, midi); });
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            blockSeconds.push_back (seconds);
            total += seconds;
        }
        state.SetIterationTime (total);
    }

    reportShares (state, blockSeconds, blockSize / sampleRate);
}

void processBlockGrid (benchmark::State& state)
{
    timeCallbacks (state, (double) state.range (0), (int) state.range (1), 33);
}

void processBlockVoices (benchmark::State& state)
{
    timeCallbacks (state, (double) state.range (0), (int) state.range (1), (int) state.range (2));
}

// The parts alone, per 512 samples, for attribution.
void engine33Voices (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    HarmonyEngine engine;
    engine.prepare (sampleRate);
    engine.updateVoices (33, 0.6f, 8.0f, 0.5f, MusicalContext {});
    const auto voice = makeVoice (sampleRate, partBlockSize);

    timeBlocks (state,
                sampleRate,
                [&]
                {
                    float left = 0.0f, right = 0.0f, sum = 0.0f;
                    for (const auto s : voice)
                    {
                        engine.processSample (s, 1.0f, left, right);
                        sum += left + right;
                    }
                    benchmark::DoNotOptimize (sum);
                });
}

void detectorHop (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    PitchDetector detector;
    detector.prepare (sampleRate);
    const auto voice = makeVoice (sampleRate, partBlockSize);

    timeBlocks (state,
                sampleRate,
                [&]
                {
                    for (const auto s : voice)
                        detector.pushSample (s);
                    benchmark::DoNotOptimize (detector.frequency);
                });
}

void chorusEchoReverb (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    StereoChorus chorus;
    FeedbackEcho echo;
    juce::Reverb reverb;
    chorus.prepare (sampleRate);
    echo.prepare (sampleRate);
    chorus.setDepth (0.6f);
    const auto voice = makeVoice (sampleRate, partBlockSize);
    juce::AudioBuffer<float> buffer (2, partBlockSize);

    timeBlocks (state,
                sampleRate,
                [&]
                {
                    for (int i = 0; i < partBlockSize; ++i)
                    {
                        const auto s = voice[(size_t) i];
                        const auto [l, r] = chorus.processSample (s, s, 0.6f);
                        const auto e = echo.processSample ((l + r) * 0.5f, 0.5f);
                        buffer.setSample (0, i, l + e);
                        buffer.setSample (1, i, r + e);
                    }
                    reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), partBlockSize);
                    benchmark::DoNotOptimize (buffer.getReadPointer (0));
                });
}

void rates (benchmark::internal::Benchmark* b)
{
    for (const auto rate : sampleRates)
        b->Arg (rate);
    b->UseManualTime()->Unit (benchmark::kMicrosecond);
}

// Rows of rates, columns of block sizes. One iteration: each cell times its fixed span of audio in
// a single batch instead of as many blocks as the library would pick.
void ratesAndBlockSizes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block" });
    for (const auto rate : sampleRates)
        for (const auto blockSize : gridBlockSizes)
            b->Args ({ rate, blockSize });
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
}

void highRatesAndVoiceCounts (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "rate", "block", "voices" });
    for (const auto rate : highSampleRates)
        for (const auto voices : voiceCounts)
            b->Args ({ rate, voiceCountBlockSize, voices });
    b->Iterations (1)->UseManualTime()->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (processBlockGrid)->Apply (ratesAndBlockSizes);
BENCHMARK (processBlockVoices)->Apply (highRatesAndVoiceCounts);
BENCHMARK (engine33Voices)->Apply (rates);
BENCHMARK (detectorHop)->Apply (rates);
BENCHMARK (chorusEchoReverb)->Apply (rates);
