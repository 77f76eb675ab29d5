/*
 * Tests the saved-state block and how setStateInformation reads it back. A block is four magic
 * bytes, a 32-bit little-endian length of the text, UTF-8 XML text on one line, and a closing zero
 * byte. makeRawBlock builds such blocks by hand with any bytes and any length field. Bad blocks
 * must leave every parameter and the whole state tree exactly as they were. Tolerant variants must
 * still restore. Number text that is no number, or has an exponent beyond any double, is read as
 * zero or infinity and clamped, for saved states and preset files alike.
 */
#include "ParameterStateHelpers.h"

#include "processor/ParameterTreeInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace ParameterStateHelpers;

namespace
{
// The declaration ends with a space, and most test texts are built by appending a body to it.
const juce::String declaration { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

void putLittleEndian (juce::MemoryBlock& block, size_t offset, int32_t value)
{
    // Writing the unsigned pattern lowest byte first: 0x01020304 becomes 04 03 02 01, and -1
    // becomes four 0xff bytes.
    const auto u = (uint32_t) value;
    for (size_t i = 0; i < 4; ++i)
        block[offset + i] = (char) ((u >> (8 * i)) & 0xff);
}

int32_t readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    uint32_t u = 0;
    for (size_t i = 0; i < 4; ++i)
        u |= (uint32_t) (uint8_t) block[offset + i] << (8 * i);
    return (int32_t) u;
}

// A state block built by hand: magic, length field, text, closing zero.
juce::MemoryBlock makeRawBlock (const std::string& bytes, std::optional<int32_t> lengthField = {})
{
    // Size is 8 header bytes, the text and one more byte. The block is zero-filled, so that last
    // byte is already the closing zero.
    juce::MemoryBlock block (8 + bytes.size() + 1, true);
    block.copyFrom ("VC2!", 0, 4);
    // With no lengthField the text's byte count is written; a given value may disagree with the
    // text on purpose.
    putLittleEndian (block, 4, lengthField.value_or ((int32_t) bytes.size()));
    block.copyFrom (bytes.data(), 8, bytes.size());
    return block;
}

juce::MemoryBlock makeBlock (const juce::String& text, std::optional<int32_t> lengthField = {})
{
    return makeRawBlock (text.toStdString(), lengthField);
}

juce::String blockText (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the closing zero: a 59-byte block yields 50 bytes of
    // text.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

void restore (LumraAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Twenty voices differs from the default of 5, so a restore that took effect is visible.
const juce::String voicesTwenty { "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/></PARAMETERS>" };
} // namespace

TEST (SavedState, RoundTripRestoresEveryParameterIncludingOneChangedJustBeforeTheSave)
{
    LumraAudioProcessor source;
    setAll (source, changed);

    juce::MemoryBlock block;
    source.getStateInformation (block);

    // The parameter state's timer never runs here, so only the save itself can carry this.
    setPlain (source, "width", 0.375f);
    // Saving into the same block again must replace what the first save wrote; the restore below
    // reads only this second save.
    source.getStateInformation (block);

    LumraAudioProcessor restored;
    restore (restored, block);

    // width is expected at the value set after the first save, and every other parameter at its
    // changed value.
    for (const auto& v : changed)
        EXPECT_NEAR (plain (restored, v.id), juce::String (v.id) == "width" ? 0.375f : v.value, 1.0e-6f) << v.id;
}

TEST (SavedState, BlockIsMagicLengthSingleLineXmlAndZero)
{
    LumraAudioProcessor processor;

    // Whatever the destination held before is replaced, not appended to.
    juce::MemoryBlock block (4096);
    block.fillWith (0xab);
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    // The length field counts only the text: the total size minus the 8 header bytes and the
    // closing zero.
    EXPECT_EQ (readLittleEndian (block, 4), (int32_t) block.getSize() - 9);
    EXPECT_EQ (block[block.getSize() - 1], 0);

    const auto text = blockText (block);
    // The text's UTF-8 byte count matching the length field shows the field counts bytes, not
    // characters.
    EXPECT_EQ (text.getNumBytesAsUTF8(), block.getSize() - 9);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith (declaration + "<PARAMETERS><PARAM id=\"characterMix\" value=\"1.0\"/>")) << text;
    // 0.6000000238418579 is the float 0.6f written out at double precision.
    EXPECT_TRUE (text.endsWith ("<PARAM id=\"width\" value=\"0.6000000238418579\"/></PARAMETERS>")) << text;

    int children = 0;
    // Searching for "<PARAM " with its space skips "<PARAMETERS>", so only parameter children are
    // counted, one per parameter.
    for (int i = text.indexOf ("<PARAM "); i >= 0; i = text.indexOf (i + 1, "<PARAM "))
        ++children;
    EXPECT_EQ (children, 14);
}

TEST (SavedState, BadBlocksChangeNothing)
{
    const auto good = makeBlock (declaration + voicesTwenty);
    // Ends the text at value="2, inside an attribute.
    const auto cutInsideValue = (int32_t) (declaration + voicesTwenty).indexOf ("20\"") + 1;

    // The block is taken by value, so each variant is a changed copy and good stays intact.
    auto withByte = [] (juce::MemoryBlock block, size_t index, char value)
    {
        block[index] = value;
        return block;
    };

    auto swappedMagic = good;
    swappedMagic.copyFrom ("!2CV", 0, 4);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int size; // bytes handed over; -1 = the whole block
    };

    const Case cases[] = {
        { "no bytes", {}, 0 },
        { "header only", good, 8 },
        { "wrong magic", withByte (good, 0, 'W'), -1 },
        { "magic byte-swapped", swappedMagic, -1 },
        { "length zero", makeBlock (declaration + voicesTwenty, 0), -1 },
        { "length minus one", makeBlock (declaration + voicesTwenty, -1), -1 },
        { "length most negative", makeBlock (declaration + voicesTwenty, INT32_MIN), -1 },
        { "length cuts the text", makeBlock (declaration + voicesTwenty, cutInsideValue), -1 },
        { "zero byte before the text", withByte (good, 8, 0), -1 },
        // Raw bytes: JUCE's reader alone would decode past the end of the text here.
        { "text ending inside a two-byte character",
          makeRawBlock (declaration.toStdString() + "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>\xc3"),
          -1 },
        { "byte that is no UTF-8",
          makeRawBlock (declaration.toStdString() +
                        "<PARAMETERS><PARAM id=\"voices\" value=\"20\" note=\"\xff\"/></PARAMETERS>"),
          -1 },
        { "overlong UTF-8",
          makeRawBlock (declaration.toStdString() +
                        "<PARAMETERS><PARAM id=\"voices\" value=\"20\" note=\"\xc1\x89\"/></PARAMETERS>"),
          -1 },
        { "attribute named twice",
          makeBlock (declaration + "<PARAMETERS><PARAM id=\"voices\" value=\"20\" id=\"width\"/></PARAMETERS>"),
          -1 },
        { "attribute named twice, once in base64",
          makeBlock (declaration + "<PARAMETERS><PARAM id=\"voices\" value=\"20\" base64:id=\"" +
                     juce::MemoryBlock ("width", 5).toBase64Encoding() + "\"/></PARAMETERS>"),
          -1 },
        // JUCE's parser alone never returns from this one.
        { "processing instruction followed by text",
          makeBlock (declaration + "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/><?pi?>text</PARAMETERS>"),
          -1 },
        { "processing instruction after a quoted value that looks like the start of a comment",
          makeBlock (declaration + "<PARAMETERS note=\"<!--\"><PARAM id=\"voices\" value=\"20\"/><?pi?>text"
                                   "</PARAMETERS><!-- -->"),
          -1 },
        { "character reference running into the end",
          makeBlock (declaration + "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>&#x41"),
          -1 },
        { "document type declaration",
          makeBlock (declaration + "<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;\">]>"
                                   "<PARAMETERS><PARAM id=\"voices\" value=\"20\" note=\"&a;\"/></PARAMETERS>"),
          -1 },
        { "malformed xml", makeBlock (declaration + "<PARAMETERS><PARAM id=\"voices\" value=\"20\">"), -1 },
        { "not xml", makeBlock ("voices=20"), -1 },
        { "other root tag", makeBlock (declaration + "<STATE><PARAM id=\"voices\" value=\"20\"/></STATE>"), -1 },
        { "longer root tag",
          makeBlock (declaration + "<PARAMETERSX><PARAM id=\"voices\" value=\"20\"/></PARAMETERSX>"),
          -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        setAll (processor, changed);
        // The full tree is copied, so the check below also catches changes to children that are no
        // parameter.
        const auto treeBefore = processor.parameters.copyState();

        // A size of -1 in the table stands for the whole block.
        processor.setStateInformation (c.block.getData(), c.size < 0 ? (int) c.block.getSize() : c.size);

        expectAll (processor, changed);
        EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (treeBefore));
    }
}

// JUCE's XML reader, the tree made from what it reads, and every copy and destruction of that
// tree recurse once per level: a deep block would overflow the stack, and takes time growing with
// the square of its depth long before that. However its markup hides the nesting, it is refused
// before any of them sees it.
TEST (SavedState, NestingBeyondTheLimitIsRefusedAndChangesNothing)
{
    const Chain plain;
    const Chain closeTagsInValues { "<EXTRA note=\"</EXTRA>\">", "</EXTRA>" };
    // An unquoted value ends its element, and the reader reads on through the quote as text.
    const Chain afterUnquotedValue { "<EXTRA>", "</EXTRA>", "<X a=b '>", "'" };
    const Chain betweenCommentLikeValues { "<EXTRA>", "</EXTRA>", "<X a=\"<!--\"/>", "<X b=\"-->\"/>" };

    struct Case
    {
        const char* name;
        int depth;
        Chain chain;
    };

    // maxElementDepth + 1 is the smallest depth that must be refused.
    const Case cases[] = {
        { "one level above the limit", ParameterTreeInput::maxElementDepth + 1, plain },
        { "20,000 levels", 20000, plain },
        { "200,000 levels", 200000, plain },
        { "200,000 levels with close tags in quoted values", 200000, closeTagsInValues },
        { "200,000 levels after an unquoted value and a quote", 200000, afterUnquotedValue },
        { "200,000 levels between quoted values that look like a comment", 200000, betweenCommentLikeValues },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        setAll (processor, changed);
        const auto treeBefore = processor.parameters.copyState();

        restore (processor, makeRawBlock (declaration.toStdString() + nestedTree (c.depth, c.chain)));

        expectAll (processor, changed);
        EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (treeBefore));
    }
}

TEST (SavedState, NestingUpToTheLimitRestoresAndComesBackInTheNextSave)
{
    // Markup beside every level that nests nothing, though a count of angle brackets would say so.
    const Chain besideEveryLevel { "<EMPTY a=\"/>\"/><!-- <EXTRA> --><![CDATA[<EXTRA>]]>"
                                   "<EXTRA note=\"a > b / c\" other='</EXTRA>'>",
                                   "</EXTRA>" };
    // Each unquoted value ends its element there and then.
    const Chain unquotedValues { "<X a=b>", "" };

    struct Case
    {
        const char* name;
        int depth;
        Chain chain;
        int treeDepth;
    };

    // The "at the limit" cases expect the restored tree to be exactly limit deep; the
    // unquoted-values case nests nothing, so its tree is only two deep.
    const auto limit = ParameterTreeInput::maxElementDepth;
    const Case cases[] = {
        { "at the limit", limit, {}, limit },
        { "at the limit, with markup beside every level", limit, besideEveryLevel, limit },
        { "1,000 elements ended by unquoted values", 1000, unquotedValues, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        setAll (processor, changed);

        restore (processor, makeRawBlock (declaration.toStdString() + nestedTree (c.depth, c.chain)));

        EXPECT_EQ (plain (processor, "voices"), 20.0f);
        // voices comes from the block and every other parameter returns to its default, which
        // shows the deep block was applied.
        expectAll (processor, defaults, "voices");
        EXPECT_EQ (treeDepth (processor.parameters.state), c.treeDepth);

        juce::MemoryBlock saved;
        // Saving and restoring into a second processor must give an equivalent tree, so an
        // accepted depth also survives the saved format.
        processor.getStateInformation (saved);
        LumraAudioProcessor restored;
        restore (restored, saved);
        EXPECT_TRUE (restored.parameters.copyState().isEquivalentTo (processor.parameters.copyState()));
    }
}

TEST (SavedState, TolerantReadingStillRestores)
{
    auto trailingBytes = makeBlock (declaration + voicesTwenty);
    // These nine bytes follow the closing zero and must not stop the restore.
    trailingBytes.append ("garbage<<", 9);

    auto noClosingZero = makeBlock (declaration + voicesTwenty);
    // Dropping the last byte leaves the text with no closing zero.
    noClosingZero.setSize (noClosingZero.getSize() - 1);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };

    const Case cases[] = {
        { "length field beyond the data", makeBlock (declaration + voicesTwenty, 100000) },
        { "bytes after the block", trailingBytes },
        { "no closing zero", noClosingZero },
        { "no declaration", makeBlock (voicesTwenty) },
        { "references, a comment and CDATA",
          makeBlock (declaration + "<!-- & -->\n<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>"
                                   "<EXTRA note=\"&#x41;&#66;&AMP;&lt;&gt;&quot;&apos;\"><![CDATA[a & <b>]]></EXTRA>"
                                   "</PARAMETERS>") },
        { "root tag in mixed case", makeBlock ("<Parameters><PARAM id=\"voices\" value=\"20\"/></Parameters>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        // width starts away from its default; since the blocks leave it out, finding the default
        // afterwards shows the restore was applied, not merely voices patched.
        setPlain (processor, "width", 0.125f);

        restore (processor, c.block);

        EXPECT_EQ (plain (processor, "voices"), 20.0f);
        EXPECT_NEAR (plain (processor, "width"), defaultOf ("width"), 1.0e-6f);
    }
}

TEST (SavedState, LowerCaseRootIsAcceptedAndBecomesTheSavedRoot)
{
    LumraAudioProcessor processor;

    restore (processor, makeBlock (declaration + "<parameters><PARAM id=\"voices\" value=\"12\"/></parameters>"));
    EXPECT_EQ (plain (processor, "voices"), 12.0f);
    // The root tag is kept with the case it was read in.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "parameters");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (blockText (saved).startsWith (declaration + "<parameters>")) << blockText (saved);
    EXPECT_TRUE (blockText (saved).endsWith ("</parameters>"));

    // The test ignores letter case in both directions, and nothing else.
    restore (processor, makeBlock (declaration + voicesTwenty));
    EXPECT_EQ (plain (processor, "voices"), 20.0f);

    // A different root name is refused even without a declaration, so voices keeps 20 from the
    // previous restore.
    restore (processor, makeBlock ("<PARAMS><PARAM id=\"voices\" value=\"3\"/></PARAMS>"));
    EXPECT_EQ (plain (processor, "voices"), 20.0f);
}

TEST (SavedState, ParametersTheBlockLeavesOutReturnToTheirDefaults)
{
    struct Case
    {
        const char* name;
        juce::String body;
        float voices;
    };

    const Case cases[] = {
        { "no children", "<PARAMETERS/>", defaultOf ("voices") },
        { "voices only, width without value, an unknown child",
          "<PARAMETERS><PARAM id=\"voices\" value=\"12\"/><PARAM id=\"width\"/>"
          "<EXTRA id=\"mystery\" colour=\"teal\"/></PARAMETERS>",
          12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        setAll (processor, changed);

        restore (processor, makeBlock (declaration + c.body));

        EXPECT_EQ (plain (processor, "voices"), c.voices);
        expectAll (processor, defaults, "voices");

        // Every parameter has its child again, and nothing the block brought is dropped.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto tree = processor.parameters.copyState();
        // The count is 14 parameter children plus one if the block carried the unknown EXTRA
        // child.
        EXPECT_EQ (tree.getNumChildren(), c.body.contains ("EXTRA") ? 15 : 14);
        EXPECT_EQ (blockText (saved).contains ("<EXTRA id=\"mystery\" colour=\"teal\"/>"), c.body.contains ("EXTRA"));
    }
}

TEST (SavedState, RestoringKeepsTheCurrentPresetName)
{
    LumraAudioProcessor processor;
    // The name set by saving a preset is expected to survive a state restore unchanged.
    processor.presetManager.savePreset ("Chosen Last");

    restore (processor, makeBlock (declaration + voicesTwenty));

    EXPECT_EQ (plain (processor, "voices"), 20.0f);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Chosen Last");
}

// "nan" parses as a number that no range clamp catches; it must read as 0, as any other text
// that is no number, whether it comes from a saved state or from a preset file.
TEST (SavedState, ValuesThatAreNotNumbersReadAsZeroAndAreBroughtIntoRange)
{
    const juce::String body = "<PARAMETERS><PARAM id=\"voices\" value=\"nan\"/><PARAM id=\"width\" value=\"NaN\"/>"
                              "<PARAM id=\"tone\" value=\"-nan\"/><PARAM id=\"key\" value=\"inf\"/>"
                              "<PARAM id=\"timing\" value=\"-inf\"/><PARAM id=\"chord\" value=\"abc\"/>"
                              "<EXTRA id=\"mystery\" value=\"nan\"/></PARAMETERS>";

    // Expected values once each text is read and clamped. voices "nan" reads 0 and rises to 1, its
    // lowest value; key "inf" falls to 11. Untouched parameters such as chorus and reverb end at
    // their defaults, not their changed values.
    const PlainValue expected[] = {
        { "voices", 1.0f }, { "width", 0.0f },   { "timing", 0.0f },   { "lowOctave", 0.25f }, { "voicesMix", 1.0f },
        { "chorus", 0.3f }, { "reverb", 0.25f }, { "feedback", 0.2f }, { "tone", 0.0f },       { "characterMix", 1.0f },
        { "key", 11.0f },   { "scale", 0.0f },   { "chord", 0.0f },    { "harmonyMix", 0.0f },
    };

    // The same body is written to the preset file for this name; the file is deleted after both
    // runs.
    const auto presetFile = PresetManager::getPresetFile ("Not A Number");

    for (const auto fromPreset : { false, true })
    {
        SCOPED_TRACE (fromPreset ? "preset" : "saved state");
        LumraAudioProcessor processor;
        setAll (processor, changed);

        if (fromPreset)
        {
            ASSERT_TRUE (presetFile.replaceWithText (body));
            ASSERT_TRUE (processor.presetManager.loadPreset ("Not A Number"));
        }
        else
        {
            restore (processor, makeBlock (declaration + body));
        }

        expectAll (processor, expected);
        for (auto* p : processor.getParameters())
            EXPECT_TRUE (std::isfinite (p->getValue()));

        // Only what reaches a parameter is read as a number; other entries stay as they came.
        EXPECT_EQ (processor.parameters.state.getChildWithProperty ("id", "mystery")["value"].toString(), "nan");
    }

    presetFile.deleteFile();
}

// JUCE's number reader keeps the exponent in an int; an exponent that overflows it must read as
// the number it stands for (infinite, or zero) and never reach that reader. Numbers whose
// exponent fits read as they always have.
TEST (SavedState, ValuesWithExponentsBeyondAnyDoubleReadAsInfinityOrZero)
{
    const struct
    {
        const char* text;
        float tone; // Tone runs from -1 to 1
    } cases[] = {
        { "1e3000000000", 1.0f },
        { " -2.5E+99999999999999", -1.0f },
        { "7e-3000000000", 0.0f },
        { "-7e-3000000000", 0.0f },
        { "0e3000000000", 0.0f },
        { "0.00e3000000000", 0.0f },
        { "3e2147483647", 1.0f },                               // the largest exponent an int holds
        { "3e-2147483648", 0.0f },                              // read unsigned first, so one past what an int holds
        { "1000000000000000000000000000000e2147483600", 1.0f }, // exponent fits, with the mantissa's digits it doesn't
        { "1000000000000000000000000000000e-2147483600", 0.0f },
        { "0.25e00000000000000000000", 0.25f }, // leading zeros are no digits of the exponent
        { "-0.5e000000000000000000001", -1.0f },
        { "1e999999999", 1.0f },
        { "-0.5", -0.5f },
    };

    const auto presetFile = PresetManager::getPresetFile ("Far Exponent");

    for (const auto& c : cases)
    {
        const juce::String body =
            juce::String ("<PARAMETERS><PARAM id=\"tone\" value=\"") + c.text + "\"/></PARAMETERS>";

        for (const auto fromPreset : { false, true })
        {
            SCOPED_TRACE (juce::String (c.text) + (fromPreset ? " (preset)" : " (saved state)"));
            LumraAudioProcessor processor;
            // Starting tone at 0.75 ensures a text that is silently ignored cannot pass by
            // coinciding with an expected value.
            setPlain (processor, "tone", 0.75f);

            if (fromPreset)
            {
                ASSERT_TRUE (presetFile.replaceWithText (body));
                ASSERT_TRUE (processor.presetManager.loadPreset ("Far Exponent"));
            }
            else
            {
                restore (processor, makeBlock (declaration + body));
            }

            EXPECT_NEAR (plain (processor, "tone"), c.tone, 1.0e-6f);
        }
    }

    presetFile.deleteFile();
}
