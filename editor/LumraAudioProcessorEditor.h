#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class LumraAudioProcessor;

/** The plug-in's window. */
class LumraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumraAudioProcessorEditor (LumraAudioProcessor& processor);
    ~LumraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    LumraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumraAudioProcessorEditor)
};
