#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reading a parameter tree from bytes that come from outside: a saved state block from the host
    and a preset file. Such bytes may be damaged or made up, so everything here refuses what JUCE's
    own readers would take in unsafely.
*/
namespace ParameterTreeInput
{
/** The deepest nesting of elements that a document may have, its root element being the first
    level. The system's own documents have two levels; the room above that is for children that
    other versions may add. JUCE's XML reader, ValueTree::fromXml and tree copies all recurse once
    per level, so a deeper document would run them out of stack, and adding a child to a tree
    walks all its ancestors, so it would also take time growing with the square of the depth. */
inline constexpr int maxElementDepth = 256;

/** The largest preset file that is read at all, in bytes. The system writes about 1 KB; this
    leaves room for thousands of unknown children while keeping a file that is no preset from
    being read into memory. */
inline constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;

/** True when the bytes up to the first zero byte or maxBytes are strict UTF-8: no stray or missing
    continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF. JUCE's own check
    lets overlong forms through in JUCE 7 and stray bytes after a lead byte in JUCE 8, and its
    decoder and its writer then make different text of them. */
bool isStrictUtf8 (const char* text, size_t maxBytes);

/** The XML of a saved state block, read as juce::AudioProcessor::getXmlFromBinary reads it, or
    null. A block whose text is not valid UTF-8 gives null too: JUCE decodes the text unchecked,
    and a multi-byte sequence cut short by the end of the text makes its parser read past it.
    So does a document nested deeper than maxElementDepth. */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

/** True for a file that may hold a preset: a regular file, or a link to one, of 1 to
    maxPresetFileBytes bytes. On Linux only a regular file has a size; a FIFO, a socket or a device
    reports 0, so none of them passes, and opening a FIFO would wait for a writer. */
bool isPresetSizedFile (const juce::File& file);

/** The document element of a preset file, or null when the file is no preset-sized file (above),
    cannot be read, is not valid text (UTF-8 with or without a byte-order mark, or UTF-16 with
    one), is not well-formed XML or is nested deeper than maxElementDepth. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

/** The value tree of an element read by the functions above, for the parameter state to take in,
    or an invalid tree when an element names an attribute twice, which well-formed XML never does.

    A "value" that reads as not-a-number ("nan" in any letter case) would pass the parameter
    classes' range clamping untouched and leave a parameter at NaN; for the children that name a
    parameter, such a value is read as 0, as any other text that is no number, and then brought
    into range by the parameter. A "value" whose decimal exponent is too large for JUCE's number
    reader to hold (more than nine digits) is read as infinite or zero, as it stands for, before
    that reader sees it. Everything else of the tree is kept as it is. */
juce::ValueTree toParameterTree (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& state);
} // namespace ParameterTreeInput
