/*
 * Prepares and inspects the standalone wrapper's settings file for the end-to-end test. write
 * stores a JACK device setup, an unmuted input and, when given one, a state string made by
 * encodeState or encodeNestedState. readState reverses that string: it decodes the base-64
 * "filterState", checks the binary block's layout byte by byte, then checks the parameter tree
 * against the fixed defaults table. Every file access goes through settingsOptions, so writing and
 * reading agree on the XML storage format.
 */
#include "StandaloneSettings.h"

namespace StandaloneSettings
{
namespace
{
// The parameters a saved state must hold, with their defaults; written out here rather than
// taken from the plug-in, so that a renamed or missing parameter shows up as a broken state.
const ParameterValues parameterDefaults { { "voices", 5.0 },       { "width", 0.6 },     { "timing", 8.0 },
                                          { "lowOctave", 0.25 },   { "voicesMix", 1.0 }, { "chorus", 0.3 },
                                          { "reverb", 0.25 },      { "feedback", 0.2 },  { "tone", 0.0 },
                                          { "characterMix", 1.0 }, { "key", 0.0 },       { "scale", 0.0 },
                                          { "chord", 3.0 },        { "harmonyMix", 0.0 } };

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off saving after each change, so the file is written only by the
    // explicit save() in write.
    options.millisecondsBeforeSaving = -1;
    return options;
}

std::unique_ptr<juce::XmlElement> jackDeviceSetup()
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioOutputDeviceName", "system");
    setup->setAttribute ("audioInputDeviceName", "system");
    setup->setAttribute ("audioDeviceRate", "48000.0");
    setup->setAttribute ("audioDeviceBufferSize", "512");
    // The channel sets are bit masks written in binary: "11" selects channels 0 and 1, the two
    // inputs and two outputs.
    setup->setAttribute ("audioDeviceInChans", "11");
    setup->setAttribute ("audioDeviceOutChans", "11");
    return setup;
}

// Assembles four bytes, least significant first; the caller must guarantee four readable bytes at
// bytes.
juce::uint32 readLittleEndian32 (const juce::uint8* bytes)
{
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16) |
           ((juce::uint32) bytes[3] << 24);
}
} // namespace

juce::String encodeState (const ParameterValues& values)
{
    juce::XmlElement tree ("PARAMETERS");
    for (const auto& [id, value] : values)
    {
        auto* child = tree.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    // copyXmlToBinary produces the magic, length, text and zero layout that readState later takes
    // apart.
    juce::AudioProcessor::copyXmlToBinary (tree, block);
    return block.toBase64Encoding();
}

juce::String encodeNestedState (const ParameterValues& values, int depth)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>";

    for (const auto& [id, value] : values)
        text << "<PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>";

    // Each level from 2 to depth opens one EXTRA inside the root, so depth 3 gives PARAMETERS >
    // EXTRA > EXTRA; a depth of 1 or less adds none.
    for (int level = 2; level <= depth; ++level)
        text << "<EXTRA>";

    for (int level = 2; level <= depth; ++level)
        text << "</EXTRA>";

    text << "</PARAMETERS>";

    // The layout copyXmlToBinary writes: magic, little-endian text length, text, a zero byte.
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    // The length counts only the text, not the closing zero byte, which is why readState compares
    // it with the block size minus 9.
    block.writeInt ((int) text.getDataSize());
    block.write (text.getData(), text.getDataSize());
    block.writeByte (0);
    return block.getMemoryBlock().toBase64Encoding();
}

bool write (const juce::File& settingsFile, const juce::String& encodedState, juce::String& error)
{
    if (!settingsFile.getParentDirectory().createDirectory())
    {
        error = "cannot create " + settingsFile.getParentDirectory().getFullPathName();
        return false;
    }

    // Opening the PropertiesFile loads any existing file, so keys this function does not set are
    // kept when it saves.
    juce::PropertiesFile settings (settingsFile, settingsOptions());
    const auto setup = jackDeviceSetup();
    settings.setValue ("audioSetup", setup.get());
    settings.setValue ("shouldMuteInput", false);

    // An empty string leaves any existing "filterState" untouched instead of clearing it.
    if (encodedState.isNotEmpty())
        settings.setValue ("filterState", encodedState);

    if (!settings.save())
    {
        error = "cannot write " + settingsFile.getFullPathName();
        return false;
    }

    return true;
}

bool readState (const juce::File& settingsFile, ParameterValues& values, juce::String& error)
{
    if (!settingsFile.existsAsFile())
    {
        error = "no settings file";
        return false;
    }

    const juce::PropertiesFile settings (settingsFile, settingsOptions());
    if (!settings.containsKey ("filterState"))
    {
        error = "the settings hold no \"filterState\"";
        return false;
    }

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding (settings.getValue ("filterState")))
    {
        error = "\"filterState\" is not in JUCE's base-64 form";
        return false;
    }

    const auto size = block.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Nine bytes is the smallest valid block: a 4-byte magic, a 4-byte length and the zero byte,
    // with empty text.
    if (size < 9)
    {
        error = "the state block has only " + juce::String ((int) size) + " bytes";
        return false;
    }

    if (readLittleEndian32 (bytes) != 0x21324356)
    {
        error = "the state block does not start with \"VC2!\"";
        return false;
    }

    // Example: a block holding 100 bytes of text is 109 bytes long, so its length field must read
    // 100.
    if ((size_t) readLittleEndian32 (bytes + 4) != size - 9)
    {
        error = "the length field is " + juce::String (readLittleEndian32 (bytes + 4)) + ", not the block size - 9 (" +
                juce::String ((int) size - 9) + ")";
        return false;
    }

    if (bytes[size - 1] != 0)
    {
        error = "the state block does not end with a zero byte";
        return false;
    }

    // The text starts right after the length field and stops before the closing zero.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) size - 9);
    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
    {
        error = "the state block holds no well-formed XML: " + text.substring (0, 200);
        return false;
    }

    if (!xml->hasTagName ("PARAMETERS"))
    {
        error = "the state's root is <" + xml->getTagName() + ">, not <PARAMETERS>";
        return false;
    }

    // A child without "value" stands for the default: JUCE writes a value into a child only
    // when its parameter changes, so a restored tree that left a parameter out at its default
    // is saved again with that child bare.
    values.clear();
    // A duplicate ID keeps its last value. A bare child whose ID is not in the defaults table is
    // skipped, and a valued one is kept.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        const auto known = parameterDefaults.find (id);
        if (child->hasAttribute ("value"))
            values[id] = child->getDoubleAttribute ("value");
        else if (known != parameterDefaults.end())
            values[id] = known->second;
    }

    // Every default ID must end up with a value, whether written or filled in above; extra IDs do
    // not fail the check.
    for (const auto& [id, value] : parameterDefaults)
    {
        if (values.count (id) == 0)
        {
            error = "the state holds no PARAM \"" + id + "\"";
            return false;
        }
    }

    return true;
}

juce::String readValue (const juce::File& settingsFile, const juce::String& key)
{
    // A missing file or key yields an empty string rather than an error.
    const juce::PropertiesFile settings (settingsFile, settingsOptions());
    return settings.getValue (key);
}
} // namespace StandaloneSettings
