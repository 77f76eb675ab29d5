#include "PresetManager.h"

#include "ParameterTreeInput.h"

namespace
{
const juce::String presetExtension { ".xjlumrapreset" };

// getChildFile reads a name as a path, so a separator, a dot folder or a leading "~" would
// reach outside the preset folder. Only plain file names are accepted as preset names.
bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && !name.containsAnyOf ("/\\") && name != "." && name != ".." &&
           !name.startsWithChar ('~');
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : valueTreeState (state)
{
    getPresetDirectory().createDirectory();

    // A user's own Default, whatever it holds, is theirs: only a missing one is written.
    if (!getPresetFile ("Default").existsAsFile())
        savePreset ("Default");
}

juce::File PresetManager::getPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("XJ Lumra")
        .getChildFile ("Presets");
}

juce::File PresetManager::getPresetFile (const juce::String& name)
{
    return getPresetDirectory().getChildFile (name + presetExtension);
}

juce::StringArray PresetManager::getPresetNames()
{
    juce::StringArray names;

    for (const auto& file : getPresetDirectory().findChildFiles (juce::File::findFiles, false, "*" + presetExtension))
        names.add (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

bool PresetManager::loadPreset (const juce::String& name)
{
    if (!isPlainFileName (name))
        return false;

    const auto file = getPresetFile (name);

    if (!file.existsAsFile())
        return false;

    const auto xml = ParameterTreeInput::readPresetFile (file);

    if (xml == nullptr)
        return false;

    const auto tree = ParameterTreeInput::toParameterTree (*xml, valueTreeState);

    if (!tree.isValid())
        return false;

    // Any root tag is taken in: a preset may rename the state's type on purpose.
    valueTreeState.replaceState (tree);
    currentPresetName = name;
    return true;
}

void PresetManager::savePreset (const juce::String& name)
{
    if (!isPlainFileName (name))
        return;

    // copyState flushes values the parameter state's timer has not yet written into the tree.
    if (const auto xml = valueTreeState.copyState().createXml())
        xml->writeTo (getPresetFile (name), juce::XmlElement::TextFormat());

    // The name follows the user's choice even when the write failed: nothing reports failures.
    currentPresetName = name;
}

juce::String PresetManager::getCurrentPresetName() const { return currentPresetName; }
