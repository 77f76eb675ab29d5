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
#include <vector>

// processBlock at the heaviest settings (33 voices, harmony mix 1, every effect on) in 512-sample
// blocks, and the parts of the chain on their own for attribution. Every block is timed alone:
// with 512-sample blocks each block runs exactly one pitch analysis (the detector's hop is 512).
namespace
{
constexpr int blockSize = 512;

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

void reportShares (benchmark::State& state, std::vector<double>& blockSeconds, double sampleRate)
{
    if (blockSeconds.empty())
        return;

    const auto budget = blockSize / sampleRate;
    double total = 0.0;
    for (const auto t : blockSeconds)
        total += t;

    std::sort (blockSeconds.begin(), blockSeconds.end());
    state.counters["xRealTime"] = budget * (double) blockSeconds.size() / total;
    state.counters["blockShare"] = blockSeconds[blockSeconds.size() / 2] / budget;
    state.counters["p99BlockShare"] = blockSeconds[blockSeconds.size() * 99 / 100] / budget;
    state.counters["maxBlockShare"] = blockSeconds.back() / budget;
}

template <typename Body>
void timeBlocks (benchmark::State& state, double sampleRate, Body&& processOneBlock)
{
    std::vector<double> blockSeconds;
    blockSeconds.reserve (1 << 16);

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        processOneBlock();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (seconds);
        blockSeconds.push_back (seconds);
    }

    reportShares (state, blockSeconds, sampleRate);
}

void processBlockAllOn (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto sampleRate = (double) state.range (0);

    LumraAudioProcessor processor;
    for (const auto& [id, value] : { std::pair { "voices", 33.0f },
                                     { "harmonyMix", 1.0f },
                                     { "voicesMix", 1.0f },
                                     { "lowOctave", 0.5f },
                                     { "chorus", 0.6f },
                                     { "reverb", 0.5f },
                                     { "feedback", 0.5f },
                                     { "characterMix", 1.0f } })
        setParameter (processor, id, value);
    processor.prepareToPlay (sampleRate, blockSize);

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

    for (int warmUp = 0; warmUp < (int) sampleRate / blockSize; ++warmUp)
    {
        nextBlock();
        processor.processBlock (buffer, midi);
    }

    timeBlocks (state,
                sampleRate,
                [&]
                {
                    nextBlock();
                    processor.processBlock (buffer, midi);
                    benchmark::DoNotOptimize (buffer.getReadPointer (0));
                });
}

// The parts alone, per 512 samples, for attribution.
void engine33Voices (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    HarmonyEngine engine;
    engine.prepare (sampleRate);
    engine.updateVoices (33, 0.6f, 8.0f, 0.5f, MusicalContext {});
    const auto voice = makeVoice (sampleRate, blockSize);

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
    const auto voice = makeVoice (sampleRate, blockSize);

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
    const auto voice = makeVoice (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    timeBlocks (state,
                sampleRate,
                [&]
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto s = voice[(size_t) i];
                        const auto [l, r] = chorus.processSample (s, s, 0.6f);
                        const auto e = echo.processSample ((l + r) * 0.5f, 0.5f);
                        buffer.setSample (0, i, l + e);
                        buffer.setSample (1, i, r + e);
                    }
                    reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
                    benchmark::DoNotOptimize (buffer.getReadPointer (0));
                });
}

void rates (benchmark::internal::Benchmark* b)
{
    for (const auto rate : { 44100, 48000, 96000, 192000 })
        b->Arg (rate);
    b->UseManualTime()->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (processBlockAllOn)->Apply (rates);
BENCHMARK (engine33Voices)->Apply (rates);
BENCHMARK (detectorHop)->Apply (rates);
BENCHMARK (chorusEchoReverb)->Apply (rates);
