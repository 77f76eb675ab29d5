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
    device with two inputs and two outputs, unmuted. With values, "filterState" is replaced by
    a saved-state block holding a parameter tree with those values; without, it is left alone. */
bool write (const juce::File& settingsFile, const ParameterValues& values, juce::String& error);

/** The saved-state block for a parameter tree holding the given values, in the wrapper's
    text form. */
juce::String encodeState (const ParameterValues& values);

/** Decodes "filterState" and checks the block's layout: the magic, the length field, the
    closing zero and a parameter tree with one valued child for each of the plug-in's IDs.
    On success the tree's values are returned in values. */
bool readState (const juce::File& settingsFile, ParameterValues& values, juce::String& error);

/** The value of a plain key ("windowX", "shouldMuteInput", ...), or an empty string. */
juce::String readValue (const juce::File& settingsFile, const juce::String& key);
} // namespace StandaloneSettings
