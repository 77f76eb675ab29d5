/*
 * Declares the plug-in processor, which runs a stereo or mono input through a harmony engine,
 * chorus, echo and reverb, then scales the mix so that its level follows the input's. Parameters
 * are read from raw atomic values and smoothed once per block into BlockParameters. The render,
 * reverb and mix steps then share those values, and the work buffers carry each block between the
 * steps in that order.
 */
#pragma once

#include "FeedbackEcho.h"
#include "ParameterLayout.h"
#include "PresetManager.h"
#include "StereoChorus.h"
#include "engine/HarmonyEngine.h"
#include "engine/MusicalContext.h"
#include "engine/PitchDetector.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in object: buses, parameters, saved state and the signal chain. */
class LumraAudioProcessor : public juce::AudioProcessor
{
public:
    LumraAudioProcessor();
    ~LumraAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Declared before presetManager, which is built from it: members are initialised in
    // declaration order, so swapping these two would hand the preset manager a state that is not
    // yet built.
    juce::AudioProcessorValueTreeState parameters;
    PresetManager presetManager;

private:
    /** The parameter values used throughout one block; timing is in milliseconds. */
    struct BlockParameters
    {
        // Truncated from the integer parameter; these defaults hold only until the first
        // updateBlockParameters.
        int voices = 1;
        float width = 0.0f;
        float timing = 0.0f;
        float lowOctave = 0.0f;
        float voicesMix = 1.0f;
        float chorus = 0.0f;
        float reverb = 0.0f;
        float feedback = 0.0f;
        float characterMix = 1.0f;
        float harmonyMix = 0.0f;
    };

    void updateBlockParameters (int numSamples) noexcept;
    void renderVoicesAndEffects (const float* inputL, const float* inputR, int numSamples) noexcept;
    void applyReverb (int numSamples) noexcept;
    void mixAndMatchLevel (float* outputL, float* outputR, int numSamples) noexcept;

    double sampleRate = 44100.0;

    HarmonyEngine engine;
    StereoChorus chorus;
    FeedbackEcho echo;
    juce::Reverb reverb;
    PitchDetector detector;
    MusicalContext context;
    // One-pole factor for the 0.3 s level followers, exp(-1 / (rate * 0.3)); at 48000 Hz that is
    // about 0.99993. It stays zero until prepareToPlay.
    float levelCoefficient = 0.0f;
    float inputPower = 1.0e-6f;
    float outputPower = 1.0e-6f;
    // After prepareToPlay each holds max(1, samplesPerBlock) samples; an empty voiceBuffer tells
    // processBlock that nothing has been prepared.
    juce::AudioBuffer<float> effectsBuffer;
    juce::AudioBuffer<float> reverbBuffer;
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> inputBuffer; // the chain's mono input, which the level follower matches

    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};

    // Entry i follows smoothedParameters[i] over a 20 ms ramp and is advanced by a whole block at
    // once, so the values change in steps, once per block.
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 9> smoothers;
    BlockParameters blockParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumraAudioProcessor)
};
