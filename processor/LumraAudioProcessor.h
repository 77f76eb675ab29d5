#pragma once

#include "ParameterLayout.h"
#include "PresetManager.h"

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

    juce::AudioProcessorValueTreeState parameters;
    PresetManager presetManager;

private:
    double sampleRate = 44100.0;

    std::array<std::atomic<float>*, ParameterIds::all.size()> rawParameterValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumraAudioProcessor)
};
