#include "PresetManager.h"

#include "ParameterTreeInput.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace
{
const juce::String presetExtension { ".xjlumrapreset" };

// The folder's child of exactly that name: getChildFile would read a leading "~" as a home folder.
juce::File childOf (const juce::File& folder, const juce::String& fileName)
{
    return juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + juce::File::getSeparatorString() +
                                                      fileName);
}

// Where new contents wait before they replace the target: in the same folder, so that the rename
// stays on one file system; short, so that every name that fits the file system can be saved;
// hidden and without the preset extension, so that the list never shows it.
juce::File newTemporaryFileBeside (const juce::File& target)
{
    juce::Random random;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto candidate = childOf (target.getParentDirectory(),
                                        ".xjlumra-" + juce::String::toHexString (random.nextInt64()) + ".tmp");

        if (!candidate.exists())
            return candidate;
    }

    return {};
}

// Afterwards the target holds either its old bytes or all of the new ones. JUCE's own file writers
// cannot promise that: their stream records no short write, which is how a full disk first shows,
// so they report success and move a cut file over the target.
bool replaceFileWith (const juce::File& target, const void* data, size_t size)
{
    // Only a file, or nothing, is ever replaced: JUCE would remove a folder in the way first.
    if (target.isDirectory())
        return false;

    const auto temporary = newTemporaryFileBeside (target);
    auto written = false;

    if (temporary != juce::File())
    {
        juce::FileOutputStream stream (temporary);

        if (stream.openedOk())
        {
            written = stream.write (data, size);
            stream.flush(); // down to the disk, before the rename makes these bytes the target's
            written = written && stream.getStatus().wasOk();
        }
    }

    // A write cut short shows in the size on disk, and only there.
    if (written && temporary.getSize() == (juce::int64) size && temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}

// Paths are compared in UTF-8, the encoding of JUCE's own: on Linux that is a path's bytes as they
// stand, and on Windows, where paths are UTF-16, the standard library converts both ways. A UTF-16
// name that holds a lone surrogate has no UTF-8 form, so no juce::String names it, and converting
// it throws: such a path is taken as none.
std::optional<std::filesystem::path> toStdPath (const juce::File& file)
{
    try
    {
        return std::filesystem::u8path (file.getFullPathName().toStdString());
    }
    catch (const std::system_error&)
    {
        return std::nullopt;
    }
}

std::optional<std::string> toUtf8 (const std::filesystem::path& path)
{
    try
    {
        return path.u8string();
    }
    catch (const std::system_error&)
    {
        return std::nullopt;
    }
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
    // "/" is the only separator on Linux (and a juce::String cannot hold a NUL), so any other name
    // is one file name. It is joined to the folder as it stands: getChildFile would read a leading
    // "~" as a home folder, and a name that shows in the list must load from the file it came from.
    if (name.isEmpty() || name.containsChar ('/') || name.containsChar (juce::File::getSeparatorChar()))
        return {};

    return childOf (getPresetDirectory(), name + presetExtension);
}

juce::StringArray PresetManager::getPresetNames()
{
    // The folder is read with the standard library rather than JUCE: JUCE's listing makes a
    // juce::String of every matching name, and for a name that is no valid UTF-8 (a Latin-1 "À",
    // say) it sizes that string by decoding the bytes and then copies them raw, past its end. Here
    // no name reaches JUCE before it has passed a strict UTF-8 check.
    const std::string_view extension (presetExtension.toRawUTF8(), presetExtension.getNumBytesAsUTF8());
    const auto folder = toStdPath (getPresetDirectory());
    juce::StringArray names;

    if (!folder)
        return names;

    std::error_code error;

    for (std::filesystem::directory_iterator entry (*folder, error), end; !error && entry != end;
         entry.increment (error))
    {
        const auto path = toUtf8 (entry->path());
        const auto fileName = toUtf8 (entry->path().filename());

        if (!path || !fileName || fileName->size() <= extension.size() ||
            std::string_view (*fileName).substr (fileName->size() - extension.size()) != extension ||
            !ParameterTreeInput::isStrictUtf8 (fileName->c_str(), fileName->size()))
            continue;

        // A name is listed only when the path it leads to is this file's path, in UTF-8 byte for
        // byte, and the file is a regular one of a preset's size. The list judges names, types and
        // sizes only: it reads no contents, so a listed file that is damaged inside still loads nothing.
        const auto name = juce::String::fromUTF8 (fileName->data(), (int) (fileName->size() - extension.size()));
        const auto file = getPresetFile (name);

        if (file.getFullPathName().toStdString() == *path && ParameterTreeInput::isPresetSizedFile (file))
            names.add (name);
    }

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

    // A preset of any root tag loads, but the state keeps its type: saved states are accepted only
    // with that type as their root, so a shared preset's own tag would make the next start ignore them.
    juce::ValueTree state (valueTreeState.state.getType());
    state.copyPropertiesAndChildrenFrom (tree, nullptr);
    valueTreeState.replaceState (state);
    currentPresetName = name;
    currentPresetStored = true;
    return true;
}

void PresetManager::savePreset (const juce::String& name)
{
    currentPresetStored = false;

    // A name that is no file name in the folder writes nothing, yet is taken like any failed
    // write: the box then shows nothing selected and the next save offers the name again.
    if (const auto file = getPresetFile (name); file != juce::File())
    {
        // copyState flushes values the parameter state's timer has not yet written into the tree.
        if (const auto xml = valueTreeState.copyState().createXml())
        {
            juce::MemoryOutputStream text;
            xml->writeTo (text, juce::XmlElement::TextFormat());

            // Unknown children kept from a loaded preset can grow many times over in the writer's
            // indented form: a document larger than a preset may be would never load back, so it
            // must not replace the file that still does.
            if ((juce::int64) text.getDataSize() <= ParameterTreeInput::maxPresetFileBytes)
                currentPresetStored = replaceFileWith (file, text.getData(), text.getDataSize());
        }
    }

    // The name follows the user's choice even when nothing was written: nothing reports failures.
    currentPresetName = name;
}

juce::String PresetManager::getCurrentPresetName() const { return currentPresetName; }

bool PresetManager::isCurrentPresetStored() const { return currentPresetStored; }
