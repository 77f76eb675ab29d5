#include "MusicalContext.h"

#include <cmath>

const int scaleTables[5][7] = {
    { 0, 2, 4, 5, 7, 9, 11 }, // Major
    { 0, 2, 3, 5, 7, 8, 10 }, // Natural Minor
    { 0, 2, 3, 5, 7, 9, 10 }, // Dorian
    { 0, 2, 4, 5, 7, 9, 10 }, // Mixolydian
    { 0, 2, 3, 5, 7, 8, 11 }, // Harmonic Minor
};

const int chordSteps[5][3] = {
    { 0, 0, 0 }, // Unison
    { 2, 2, 2 }, // 3rd Above
    { 4, 4, 4 }, // 5th Above
    { 0, 2, 4 }, // Triad
    { 0, 4, 7 }, // Octave Stack
};

float scaleStepInterval (const MusicalContext& context, int steps) noexcept
{
    const int* const table = (context.scale >= 0 && context.scale < 5) ? scaleTables[context.scale] : scaleTables[0];

    // A tiny negative remainder can land exactly on 12 here: the tonic an octave up.
    float rel = std::fmod (context.midiNote - (float) context.key, 12.0f);

    if (rel < 0.0f)
        rel += 12.0f;

    // On a tie the lower degree wins.
    int degree = 0;
    float bestDistance = 1000.0f;

    for (int d = 0; d < 7; ++d)
    {
        const float distance = std::abs ((float) table[d] - rel);

        if (distance < bestDistance)
        {
            bestDistance = distance;
            degree = d;
        }
    }

    // The tonic also stands at 12, an octave up. Singers drift flat and vibrato swings below a
    // held note, so a tonic sung a little low is still the tonic; matched to the top degree, its
    // thirds and fifths would land outside the key. Only when strictly nearer: a tie stays with
    // the top degree.
    if (12.0f - rel < bestDistance)
        degree = 0;

    // 64-bit so that no step count can overflow the sum.
    const long long target = (long long) degree + steps;
    const long long octave = (long long) std::floor ((float) target / 7.0f);
    const int index = (int) (((target % 7) + 7) % 7);

    return (float) (octave * 12 + table[index] - table[degree]);
}
