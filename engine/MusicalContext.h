#pragma once

/** The musical situation the harmony follows: tonic, scale, chord and the note being sung. */
struct MusicalContext
{
    int key = 0;            // tonic as a pitch class, 0 = C
    int scale = 0;          // index into scaleTables; anything else reads as Major
    int chord = 3;          // index into chordSteps; anything else gives 0 steps
    float midiNote = 60.0f; // the sung note, fractional MIDI note number
};

/** Semitones above the tonic of the seven degrees of each scale:
    Major, Natural Minor, Dorian, Mixolydian, Harmonic Minor.
*/
extern const int scaleTables[5][7];

/** Scale steps above the sung degree for voices 0, 1, 2 (repeating) of each chord:
    Unison, 3rd Above, 5th Above, Triad, Octave Stack.
*/
extern const int chordSteps[5][3];

/** Semitones from the scale degree nearest to the context's note up to the degree `steps`
    scale steps above it (a whole number; negative for negative steps).

    Nearness is measured around the octave: the tonic also stands an octave up, so a note nearer
    to it than to the highest degree (a tonic sung a little flat) is the tonic. On a tie the lower
    degree wins, and that includes the highest degree against the tonic above it.
*/
float scaleStepInterval (const MusicalContext& context, int steps) noexcept;
