/*
 * Names each parameter's ID once, so that the layout, the processor's index table and saved state
 * all use the same strings.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The IDs of the 14 parameters, in the order hosts see them. */
namespace ParameterIds
{
inline constexpr const char* voices = "voices";
inline constexpr const char* width = "width";
inline constexpr const char* timing = "timing";
inline constexpr const char* lowOctave = "lowOctave";
inline constexpr const char* voicesMix = "voicesMix";
inline constexpr const char* chorus = "chorus";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* feedback = "feedback";
inline constexpr const char* tone = "tone";
inline constexpr const char* characterMix = "characterMix";
inline constexpr const char* key = "key";
inline constexpr const char* scale = "scale";
inline constexpr const char* chord = "chord";
inline constexpr const char* harmonyMix = "harmonyMix";

// The processor fills rawParameterValues in this order and static_asserts two of its positions, so
// this order must match both its Index enum and the order in which createParameterLayout adds the
// parameters.
inline constexpr std::array<const char*, 14> all { voices, width,  timing,   lowOctave, voicesMix,
                                                   chorus, reverb, feedback, tone,      characterMix,
                                                   key,    scale,  chord,    harmonyMix };
} // namespace ParameterIds

/** Every parameter, in declaration order, with its range and default. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
