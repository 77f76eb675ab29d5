/*
 * Builds the processor's 14 parameters, one integer, ten floats and three choices, all under
 * version hint 1. They are added in the order of ParameterIds::all, which the processor also uses
 * to index its raw values, so a parameter added out of step here would be read under another
 * parameter's index.
 */
#include "ParameterLayout.h"

namespace
{
constexpr int versionHint = 1;

// A skew of 1 keeps the range linear, and the step snaps values, so a 0.001 step on 0 to 1 gives
// 1001 positions.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id,
                                                      const char* name,
                                                      float start,
                                                      float end,
                                                      float step,
                                                      float defaultValue,
                                                      const juce::AudioParameterFloatAttributes& attributes = {})
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint },
                                                        name,
                                                        juce::NormalisableRange<float> { start, end, step, 1.0f },
                                                        defaultValue,
                                                        attributes);
}

std::unique_ptr<juce::AudioParameterChoice>
makeChoice (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id, versionHint }, name, choices, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace id = ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (
        std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id::voices, versionHint }, "Voices", 1, 33, 5));
    layout.add (makeFloat (id::width, "Width", 0.0f, 1.0f, 0.001f, 0.6f));
    layout.add (makeFloat (
        id::timing, "Timing", 0.0f, 30.0f, 0.01f, 8.0f, juce::AudioParameterFloatAttributes().withLabel ("ms")));
    layout.add (makeFloat (id::lowOctave, "Low Octave", 0.0f, 1.0f, 0.001f, 0.25f));
    layout.add (makeFloat (id::voicesMix, "Voices Mix", 0.0f, 1.0f, 0.001f, 1.0f));
    layout.add (makeFloat (id::chorus, "Chorus", 0.0f, 1.0f, 0.001f, 0.3f));
    layout.add (makeFloat (id::reverb, "Reverb", 0.0f, 1.0f, 0.001f, 0.25f));
    layout.add (makeFloat (id::feedback, "Feedback", 0.0f, 1.0f, 0.001f, 0.2f));
    layout.add (makeFloat (id::tone, "Tone", -1.0f, 1.0f, 0.001f, 0.0f));
    layout.add (makeFloat (id::characterMix, "Character Mix", 0.0f, 1.0f, 0.001f, 1.0f));
    // Indices run from 0 to 11, and the processor still clamps the key into that range before use.
    layout.add (makeChoice (id::key, "Key", { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" }, 0));
    layout.add (
        makeChoice (id::scale, "Scale", { "Major", "Natural Minor", "Dorian", "Mixolydian", "Harmonic Minor" }, 0));
    // Default index 3 is Triad.
    layout.add (makeChoice (id::chord, "Chord", { "Unison", "3rd Above", "5th Above", "Triad", "Octave Stack" }, 3));
    // The default of 0 leaves the pitch detector unfed, since the processor pushes samples to it
    // only when this mix exceeds 0.001.
    layout.add (makeFloat (id::harmonyMix, "Harmony Mix", 0.0f, 1.0f, 0.001f, 0.0f));

    return layout;
}
