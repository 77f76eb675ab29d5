#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reading a parameter tree from bytes that come from outside: a saved state block from the host
    and a preset file. Such bytes may be damaged or made up, so everything here refuses what JUCE's
    own readers would take in unsafely.
*/
namespace ParameterTreeInput
{
/** The XML of a saved state block, read as juce::AudioProcessor::getXmlFromBinary reads it, or
    null. A block whose text is not valid UTF-8 gives null too: JUCE decodes the text unchecked,
    and a multi-byte sequence cut short by the end of the text makes its parser read past it. */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

/** The document element of a preset file, or null when the file cannot be read, is not valid
    text (UTF-8 with or without a byte-order mark, or UTF-16 with one) or is not well-formed XML. */
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

/** The value tree of an element read by the functions above, for the parameter state to take in,
    or an invalid tree when an element names an attribute twice, which well-formed XML never does.

    A "value" that reads as not-a-number ("nan" in any letter case) would pass the parameter
    classes' range clamping untouched and leave a parameter at NaN; for the children that name a
    parameter, such a value is read as 0, as any other text that is no number, and then brought
    into range by the parameter. Everything else of the tree is kept as it is. */
juce::ValueTree toParameterTree (const juce::XmlElement& xml, const juce::AudioProcessorValueTreeState& state);
} // namespace ParameterTreeInput
