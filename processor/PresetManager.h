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
    /** The names of the preset files that may load, sorted ignoring case: regular files (or links
        to one) of a preset's size, whose names are strict UTF-8, not empty, and lead back to the
        file byte for byte. Contents are not read: a damaged file is listed and loads nothing. */
    static juce::StringArray getPresetNames();

    bool loadPreset (const juce::String& name);
    /** Replaces the preset file with the whole current state, or leaves it exactly as it was when
        the write fails or the state's document is larger than a preset file may be. Either way the
        name becomes the current one. */
    void savePreset (const juce::String& name);
    juce::String getCurrentPresetName() const;

    /** False after a save that wrote nothing, until the next load or save that lands: the current
        name then stands for no file, even when an older file has that name. */
    bool isCurrentPresetStored() const;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String currentPresetName { "Default" };
    bool currentPresetStored = true;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
