#include "ParameterTreeInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
// An element that names an attribute twice (also as "base64:" plus the name) gives a tree node
// holding the property twice: reading finds the first, writing keeps the last, so such a tree
// would change on every save. Checked level by level, without recursion.
bool hasRepeatedProperty (const juce::ValueTree& root)
{
    std::vector<juce::ValueTree> pending { root };
    std::vector<const void*> names;

    while (!pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();

        names.clear();
        for (int i = 0; i < node.getNumProperties(); ++i)
            names.push_back (node.getPropertyName (i).getCharPointer().getAddress()); // names are pooled

        std::sort (names.begin(), names.end());
        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto& child : node)
            pending.push_back (child);
    }

    return false;
}

// Strict UTF-8 up to the first zero byte or maxBytes: no stray or missing continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF. (JUCE's own check lets overlong forms
// through, which its decoder and its writer then treat differently.)
bool isStrictUtf8 (const char* text, size_t maxBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;

    while (i < maxBytes && bytes[i] != 0)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : (lead >= 0xc0 ? 1 : -1));

        if (extra < 0 || lead > 0xf4 || i + (size_t) extra >= maxBytes)
            return false;

        uint32_t value = lead & (0x3fu >> extra);

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        static constexpr uint32_t smallest[] = { 0, 0x80, 0x800, 0x10000 };

        if (value < smallest[extra] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

bool startsWithIgnoreCase (std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;

    for (size_t i = 0; i < prefix.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) text[i]) != prefix[i])
            return false;

    return true;
}

// A reference that JUCE reads safely: a predefined entity, or a character reference ended by
// ";" that names a character.
bool isCompleteReference (std::string_view afterAmpersand)
{
    for (auto name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (startsWithIgnoreCase (afterAmpersand, name))
            return true;

    if (afterAmpersand.empty() || afterAmpersand[0] != '#')
        return false;

    const auto hex = afterAmpersand.size() > 1 && (afterAmpersand[1] == 'x' || afterAmpersand[1] == 'X');
    const auto maxDigits = hex ? 6 : 7;
    uint32_t value = 0;
    int digits = 0;

    for (auto i = (size_t) (hex ? 2 : 1);; ++i)
    {
        if (i >= afterAmpersand.size())
            return false;

        if (afterAmpersand[i] == ';')
            break;

        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) afterAmpersand[i])
                               : (juce::CharacterFunctions::isDigit (afterAmpersand[i]) ? afterAmpersand[i] - '0' : -1);

        if (digit < 0 || ++digits > maxDigits)
            return false;

        value = value * (hex ? 16u : 10u) + (uint32_t) digit;
    }

    // Any character a string can hold; JUCE itself writes control characters this way.
    return digits > 0 && value > 0 && value <= 0x10ffff;
}

// Text that JUCE's XML parser may be given. Its parser trusts its input in ways that damaged or
// made-up text breaks, so only what this system's documents can hold gets through:
// - strict UTF-8: a multi-byte sequence cut short by the end makes the parser read past it;
// - no processing instruction ("<?") but a leading XML declaration: one inside an element followed
//   by text sends the parser into an endless loop;
// - no document type declaration ("<!" other than a comment or CDATA): its entities may refer to
//   each other without end;
// - every "&" outside comments and CDATA starts a complete reference: "&#x" running into the end
//   of the text makes the parser step past it.
bool isReadableText (const char* text, int maxBytes)
{
    if (!isStrictUtf8 (text, (size_t) maxBytes))
        return false;

    const std::string_view view (text, ::strnlen (text, (size_t) maxBytes));
    constexpr auto npos = std::string_view::npos;
    auto i = view.find_first_not_of (" \t\r\n");

    if (i == npos)
        return true;

    if (view.compare (i, 5, "<?xml") == 0)
    {
        const auto declarationEnd = view.find ("?>", i);

        if (declarationEnd == npos)
            return false;

        i = declarationEnd + 2;
    }

    while (i < view.size())
    {
        const auto rest = view.substr (i);

        if (rest.compare (0, 4, "<!--") == 0 || rest.compare (0, 9, "<![CDATA[") == 0)
        {
            const auto isComment = rest[2] == '-';
            const auto end = view.find (isComment ? "-->" : "]]>", i + (isComment ? 4 : 9));

            if (end == npos)
                return false;

            i = end + 3;
            continue;
        }

        if (rest.compare (0, 2, "<!") == 0 || rest.compare (0, 2, "<?") == 0)
            return false;

        if (rest[0] == '&' && !isCompleteReference (rest.substr (1)))
            return false;

        ++i;
    }

    return true;
}
} // namespace

namespace ParameterTreeInput
{
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    // The text's span as getXmlFromBinary takes it: after the 8-byte header, at most the length
    // field's count, and no further than the data.
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length > 0 && !isReadableText (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes) || bytes.getSize() > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* text = static_cast<const char*> (bytes.getData());
    auto size = (int) bytes.getSize();

    // UTF-16 is converted unit by unit into a string of its own, then checked like UTF-8.
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) ||
                      juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text)))
    {
        const auto converted = juce::String::createStringFromData (text, size);

        if (!isReadableText (converted.toRawUTF8(), (int) converted.getNumBytesAsUTF8()))
            return {};

        return juce::parseXML (converted);
    }

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        size -= 3;
    }

    if (size == 0 || !isReadableText (text, size))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, size));
}

juce::ValueTree toParameterTree (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& state)
{
    static const juce::Identifier idProperty { "id" };
    static const juce::Identifier valueProperty { "value" };

    auto tree = juce::ValueTree::fromXml (xml);

    if (hasRepeatedProperty (tree))
        return {};

    // The parameter state reads only the root's own children, and only those naming a parameter.
    for (auto child : tree)
    {
        if (state.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            continue;

        if (const auto* value = child.getPropertyPointer (valueProperty))
            if (std::isnan ((double) *value))
                child.setProperty (valueProperty, 0.0, nullptr);
    }

    return tree;
}
} // namespace ParameterTreeInput
