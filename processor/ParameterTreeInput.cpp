#include "ParameterTreeInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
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

// JUCE's number reader keeps a value's decimal exponent in an int, and overflows it (undefined
// behaviour) on an exponent of more than nine digits or one that a mantissa of very many digits
// pushes past the int's range. Such a number lies far outside a double's range either way, so it
// is read here as what it stands for: infinite, or zero when the exponent is negative or every
// digit is zero. Any other text gives nothing and is left to JUCE, so it reads as it always has.
// The scan follows JUCE's reader: blanks, a sign, digits with at most one point, then an exponent.
std::optional<double> readNumberBeyondExponentRange (const juce::String& text)
{
    constexpr std::int64_t maxSignificantDigits = 18; // as many as JUCE's reader keeps
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    constexpr std::int64_t intMin = std::numeric_limits<int>::min();

    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    std::int64_t significantDigits = 0, extraExponent = 0;
    bool pointFound = false, anyDigit = false, anyNonZeroDigit = false;

    for (;; ++p)
    {
        if (p.isDigit())
        {
            anyDigit = true;
            anyNonZeroDigit = anyNonZeroDigit || *p != '0';

            if (significantDigits >= maxSignificantDigits)
                extraExponent += pointFound ? 0 : 1;
            else if (pointFound || significantDigits > 0 || *p != '0')
                ++significantDigits;
        }
        else if (!pointFound && *p == '.')
        {
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (!anyDigit)
        return {};

    std::int64_t exponent = 0;
    bool negativeExponent = false, exponentOverflows = false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        negativeExponent = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        for (; p.isDigit(); ++p)
        {
            if (exponent * 10 + (*p - '0') > intMax)
                exponentOverflows = true;
            else
                exponent = exponent * 10 + (*p - '0');
        }

        if (negativeExponent)
            exponent = -exponent;
    }

    const auto total = extraExponent + exponent;

    if (!exponentOverflows && total >= intMin && total <= intMax)
        return {};

    const auto magnitude = anyNonZeroDigit && (exponentOverflows ? !negativeExponent : total > 0)
                               ? std::numeric_limits<double>::infinity()
                               : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

bool ParameterTreeInput::isStrictUtf8 (const char* text, size_t maxBytes)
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

namespace
{
bool startsWithIgnoreCase (std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;

    // Both sides as code points: juce_wchar is signed on Linux but unsigned on Windows, where a
    // plain char would be compared with it as a signed number.
    const auto codePoint = [] (char c) { return (juce::juce_wchar) (unsigned char) c; };

    for (size_t i = 0; i < prefix.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase (codePoint (text[i])) != codePoint (prefix[i]))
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

// Follows JUCE's XML reader through a document step by step without building anything, to learn
// how deep its elements nest before the reader, which recurses once per level, ever sees it.
// Counting angle brackets is not enough: the reader ends an element at an unquoted attribute
// value and then reads on as text, and it ignores close tags inside quoted values, so markup that
// looks flat to a simpler count can nest without end. Wherever the reader would fail the document
// anyway, the walk refuses it at once, which leaves every document it accepts read as the reader
// reads it. The walk keeps only a position and a count, and moves forward through the text.
class ReaderWalk
{
public:
    explicit ReaderWalk (std::string_view textToWalk) noexcept
        : text (textToWalk)
    {
    }

    // True when the reader takes in a document element without an error, nesting its elements
    // no deeper than maxDepth levels.
    bool staysWithin (int maxDepth) noexcept
    {
        skipSpace();

        if (isAt ("<?xml"))
        {
            const auto declarationEnd = text.find ("?>", pos);

            if (declarationEnd == npos)
                return false;

            pos = declarationEnd + 2;
        }

        if (!skipSpaceAndComments() || !isAt ('<'))
            return false;

        auto tag = readStartTag();

        // The reader takes in the document element alone and reads nothing after it.
        if (tag != StartTag::open)
            return tag == StartTag::complete;

        for (int depth = 1; depth <= maxDepth;)
        {
            const auto textStart = pos;

            if (!skipSpaceAndComments())
                return false; // elements left open

            if (isAt ("</"))
            {
                // Any close tag ends the innermost element, whatever its name; without a ">" the
                // reader stays put and so ends them all.
                const auto end = text.find ('>', pos);

                if (end == npos)
                    return true;

                pos = end + 1;

                if (--depth == 0)
                    return true;
            }
            else if (isAt ("<![CDATA["))
            {
                if (!skipSection ("<![CDATA[", "]]>"))
                    return false;
            }
            else if (isAt ('<'))
            {
                tag = readStartTag();

                if (tag == StartTag::failed)
                    return false;

                if (tag == StartTag::open)
                    ++depth;
            }
            else
            {
                // Text is read again from before the white space and comments just skipped.
                pos = textStart;

                if (!skipText())
                    return false;
            }
        }

        return false;
    }

private:
    // How a start tag ends: with ">" (its children follow), complete without children ("/>", an
    // unquoted attribute value, or the end of the text), or with an error.
    enum class StartTag
    {
        open,
        complete,
        failed
    };

    static constexpr auto npos = std::string_view::npos;

    bool isAt (char c) const noexcept { return pos < text.size() && text[pos] == c; }
    bool isAt (std::string_view token) const noexcept { return text.substr (pos, token.size()) == token; }

    juce::juce_wchar codePointAt (size_t index) const noexcept { return *juce::CharPointer_UTF8 (text.data() + index); }

    size_t codePointLength (size_t index) const noexcept
    {
        auto next = juce::CharPointer_UTF8 (text.data() + index);
        ++next;
        return (size_t) (next.getAddress() - (text.data() + index));
    }

    // The reader's own classification, through the same calls, so that it agrees under any locale.
    bool isSpaceAt (size_t index) const noexcept
    {
        return juce::CharacterFunctions::isWhitespace (codePointAt (index));
    }

    bool isNameCharAt (size_t index) const noexcept
    {
        if (index >= text.size())
            return false;

        const auto c = codePointAt (index);

        if (c >= 160)
            return juce::CharacterFunctions::isLetterOrDigit (c);

        return c < 128 &&
               (juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    // From the opening of a comment or CDATA section to just past its end, when it has one.
    bool skipSection (std::string_view opening, std::string_view end) noexcept
    {
        const auto found = text.find (end, pos + opening.size());

        if (found == npos)
            return false;

        pos = found + end.size();
        return true;
    }

    void skipName() noexcept
    {
        while (isNameCharAt (pos))
            pos += codePointLength (pos);
    }

    void skipSpace() noexcept
    {
        while (pos < text.size() && isSpaceAt (pos))
            pos += codePointLength (pos);
    }

    // White space and comments, as the reader skips them between tokens. False at the end of the
    // text, and also at a processing instruction: the reader would skip it too, but one followed
    // by text makes it loop for ever, and the text check lets one through when it sits in a
    // quoted value that looks like the start of a comment.
    bool skipSpaceAndComments() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (isAt ("<!--"))
            {
                if (!skipSection ("<!--", "-->"))
                    return false;

                continue;
            }

            if (isAt ("<?"))
                hasInstruction = true;

            return pos < text.size() && !hasInstruction;
        }
    }

    // From just after an "&": the reader takes a complete reference up to its ";". The text
    // check already refuses any other "&" outside what looks like a comment or CDATA.
    bool skipReference() noexcept
    {
        if (!isCompleteReference (text.substr (pos + 1)))
            return false;

        pos = text.find (';', pos) + 1;
        return true;
    }

    StartTag readStartTag() noexcept
    {
        ++pos;

        if (!isNameCharAt (pos) && (!skipSpaceAndComments() || !isNameCharAt (pos)))
            return StartTag::failed;

        skipName();

        for (;;)
        {
            if (!skipSpaceAndComments())
                return hasInstruction ? StartTag::failed : StartTag::complete;

            if (isAt ("/>"))
            {
                pos += 2;
                return StartTag::complete;
            }

            if (isAt ('>'))
            {
                ++pos;
                return StartTag::open;
            }

            if (!isNameCharAt (pos))
                return StartTag::failed;

            skipName();

            if (!skipSpaceAndComments() || !isAt ('='))
                return StartTag::failed;

            ++pos;

            if (!skipSpaceAndComments())
                return hasInstruction ? StartTag::failed : StartTag::complete;

            if (!isAt ('"') && !isAt ('\''))
                return StartTag::complete; // the reader goes on with the value as text

            if (!skipQuotedValue())
                return StartTag::failed;
        }
    }

    bool skipQuotedValue() noexcept
    {
        const auto quote = text[pos];

        for (++pos;;)
        {
            const auto next = text.find_first_of (quote == '"' ? "\"&" : "'&", pos);

            if (next == npos)
                return false;

            pos = next;

            if (text[pos] == quote)
            {
                ++pos;
                return true;
            }

            if (!skipReference())
                return false;
        }
    }

    // Character data up to the next tag, with the comments and references inside it.
    bool skipText() noexcept
    {
        for (;;)
        {
            const auto next = text.find_first_of ("<&", pos);

            if (next == npos)
                return false;

            pos = next;

            if (isAt ('&'))
            {
                if (!skipReference())
                    return false;
            }
            else if (isAt ("<!--"))
            {
                if (!skipSection ("<!--", "-->"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    std::string_view text;
    size_t pos = 0;
    bool hasInstruction = false;
};

// Text that JUCE's XML parser may be given. Its parser trusts its input in ways that damaged or
// made-up text breaks, so only what this system's documents can hold gets through:
// - strict UTF-8: a multi-byte sequence cut short by the end makes the parser read past it;
// - no processing instruction ("<?") but a leading XML declaration: one inside an element followed
//   by text sends the parser into an endless loop;
// - no document type declaration ("<!" other than a comment or CDATA): its entities may refer to
//   each other without end;
// - every "&" outside comments and CDATA starts a complete reference: "&#x" running into the end
//   of the text makes the parser step past it;
// - elements nest no deeper than maxElementDepth: the parser, and every tree made from what it
//   reads, recurse once per level.
bool isReadableText (const char* text, int maxBytes)
{
    if (!ParameterTreeInput::isStrictUtf8 (text, (size_t) maxBytes))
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

    return ReaderWalk (view).staysWithin (ParameterTreeInput::maxElementDepth);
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

bool isPresetSizedFile (const juce::File& file)
{
    const auto size = file.getSize();
    return file.existsAsFile() && size > 0 && size <= maxPresetFileBytes;
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // Anything but a regular file, and a file far larger than any preset, is refused before it is
    // opened; the read stops past the bound as well, in case the file grows in between.
    if (!isPresetSizedFile (file))
        return {};

    juce::FileInputStream stream (file);
    juce::MemoryBlock bytes;

    if (!stream.openedOk())
        return {};

    // The test above saw the name, not the file opened. Only a regular file can be positioned: a
    // FIFO swapped in since (held open by a writer, or the open would have waited) is not read.
    if (!stream.setPosition (1) || !stream.setPosition (0))
        return {};

    stream.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);

    if (stream.getStatus().failed() || (juce::int64) bytes.getSize() > maxPresetFileBytes)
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
        {
            if (const auto beyondRange =
                    value->isString() ? readNumberBeyondExponentRange (value->toString()) : std::nullopt)
                child.setProperty (valueProperty, *beyondRange, nullptr);
            else if (std::isnan ((double) *value))
                child.setProperty (valueProperty, 0.0, nullptr);
        }
    }

    return tree;
}
} // namespace ParameterTreeInput
