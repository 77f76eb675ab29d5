#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The audio side of the end-to-end test: the test tone that is played into the app, and the
    checks on a recording of the player's two outputs followed by the app's two outputs. */
namespace RecordingCheck
{
/** Writes a stereo 32-bit float WAV file: leadingSilence seconds of silence, then a steady
    tone of the given fundamental with ten harmonics falling off as 1/k, shaped by 80 ms
    raised-cosine fades and peaking at 0.5, then half a second of silence. */
bool writeSungTone (const juce::File& file,
                    double frequency,
                    double seconds,
                    double leadingSilence,
                    double sampleRate,
                    juce::String& error);

enum class Expectation
{
    /** Default parameters: the sung note comes out untransposed, level-matched to the input. */
    sungPitchLevelMatched,
    /** A C-major triad state and an E4 input: peaks at E4, G4 and B4 and at no other note. */
    triadOnE4
};

enum class Outcome
{
    passed,
    failed,
    /** The recording lost or changed input samples: record again. */
    damaged
};

/** Checks a 4-channel recording (player out 1, 2, app out 1, 2) of the tone file played
    through the app; the findings go to report, one line each. */
Outcome check (const juce::File& recording,
               const juce::File& toneFile,
               double toneFrequency,
               Expectation expectation,
               juce::StringArray& report);
} // namespace RecordingCheck
