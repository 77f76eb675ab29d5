#include "PresetManager.h"

#include "ParameterTreeInput.h"

namespace
{
const juce::String presetExtension { ".xjlumrapreset" };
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
    // "/" is the only separator on Linux (and a juce::String cannot hold a NUL), so any other name
    // is one file name. It is joined to the folder as it stands: getChildFile would read a leading
    // "~" as a home folder, and a name that shows in the list must load from the file it came from.
    if (name.isEmpty() || name.containsChar ('/') || name.containsChar (juce::File::getSeparatorChar()))
        return {};

    return juce::File::createFileWithoutCheckingPath (getPresetDirectory().getFullPathName() +
                                                      juce::File::getSeparatorString() + name + presetExtension);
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
    // A name that is no file name in the folder writes nothing, yet is taken like any failed
    // write: the box then shows nothing selected and the next save offers the name again.
    if (const auto file = getPresetFile (name); file != juce::File())
    {
        // copyState flushes values the parameter state's timer has not yet written into the tree.
        if (const auto xml = valueTreeState.copyState().createXml())
            xml->writeTo (file, juce::XmlElement::TextFormat());
    }

    // The name follows the user's choice even when nothing was written: nothing reports failures.
    currentPresetName = name;
}

juce::String PresetManager::getCurrentPresetName() const { return currentPresetName; }
