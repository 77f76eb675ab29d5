#include "PresetManager.h"

// Placeholder: the preset files arrive with their own change.
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
}

juce::File PresetManager::getPresetDirectory() { return {}; }
juce::File PresetManager::getPresetFile (const juce::String&) { return {}; }
juce::StringArray PresetManager::getPresetNames() { return {}; }
bool PresetManager::loadPreset (const juce::String&) { return false; }
void PresetManager::savePreset (const juce::String&) {}
juce::String PresetManager::getCurrentPresetName() const { return currentPresetName; }
