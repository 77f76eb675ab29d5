#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** Reads and writes the standalone wrapper's settings file, the way the end-to-end test
    prepares a launch and inspects what the app saved when it quit. */
namespace StandaloneSettings
{
/** Parameter ID -> plain value. */
using ParameterValues = std::map<juce::String, double>;

/** Writes (or updates) the settings file so that the app opens the JACK server's "system"
    device with two inputs and two outputs, unmuted. With a saved state (in the wrapper's text
    form, as the functions below make it), "filterState" is replaced by it; without, it is left
    alone. */
bool write (const juce::File& settingsFile, const juce::String& encodedState, juce::String& error);

/** The saved-state block for a parameter tree holding the given values, in the wrapper's
    text form. */
juce::String encodeState (const ParameterValues& values);

/** The same, with a chain of unknown elements inside the tree that makes the document depth
    levels deep, its root being the first. The text is written in a loop, since JUCE's own XML
    classes would recurse once per level. */
juce::String encodeNestedState (const ParameterValues& values, int depth);

/** Decodes "filterState" and checks the block's layout: the magic, the length field, the
    closing zero and a parameter tree with one valued child for each of the plug-in's IDs.
    On success the tree's values are returned in values. */
bool readState (const juce::File& settingsFile, ParameterValues& values, juce::String& error);

/** The value of a plain key ("windowX", "shouldMuteInput", ...), or an empty string. */
juce::String readValue (const juce::File& settingsFile, const juce::String& key);
} // namespace StandaloneSettings
