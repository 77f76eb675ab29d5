#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Named snapshots of the parameter state, kept as files in a per-user folder. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    static juce::File getPresetDirectory();
    /** The file "<preset folder>/<name>.xjlumrapreset", the name taken literally; no file (an
        empty juce::File) for an empty name or one holding a path separator. */
    static juce::File getPresetFile (const juce::String& name);
    static juce::StringArray getPresetNames();

    bool loadPreset (const juce::String& name);
    void savePreset (const juce::String& name);
    juce::String getCurrentPresetName() const;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String currentPresetName { "Default" };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
