#include "RecordingCheck.h"

#include "support/SignalAnalysis.h"

#include <cmath>
#include <vector>

namespace RecordingCheck
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Where the analysis looks, in seconds after the tone's onset: late enough for the pitch
// detector, the 20 ms parameter ramps, the 300 ms level follower and the reverb tail of the
// first, untracked notes to have settled.
constexpr double settleSeconds = 2.0;
constexpr double analysisSeconds = 1.0;

// jack-play converts the file at a ratio of 1; anything beyond rounding means lost cycles
constexpr float inputTolerance = 1.0e-3f;

// Level-matching target: the follower equalises mono powers; the soft clip and the follower's
// ripple may cost a little, so allow 3 dB either way (the gain clamps alone would allow 12).
constexpr double levelToleranceDb = 3.0;

// A note counts as present when its peak stands 12 dB above every note that should be absent.
constexpr double chordPeakMargin = 4.0;
constexpr double peakSearchCents = 30.0;
constexpr double peakPlacementCents = 15.0;

bool loadWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName();
        return false;
    }

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

int firstAbove (const float* samples, int count, float threshold)
{
    for (int i = 0; i < count; ++i)
        if (std::abs (samples[i]) > threshold)
            return i;
    return -1;
}

int lastAbove (const float* samples, int count, float threshold)
{
    for (int i = count; --i >= 0;)
        if (std::abs (samples[i]) > threshold)
            return i;
    return -1;
}

std::vector<float> monoMix (const juce::AudioBuffer<float>& buffer, int firstChannel, int start, int length)
{
    std::vector<float> mono ((size_t) length);
    const auto* a = buffer.getReadPointer (firstChannel, start);
    const auto* b = buffer.getReadPointer (firstChannel + 1, start);
    for (int i = 0; i < length; ++i)
        mono[(size_t) i] = (a[i] + b[i]) * 0.5f;
    return mono;
}

struct Peak
{
    double frequency = 0.0;
    double amplitude = 0.0;
};

/** The strongest component within peakSearchCents of the note, on a 1-cent grid. */
Peak peakNear (const std::vector<float>& samples, double note, double sampleRate)
{
    Peak best;
    for (double c = -peakSearchCents; c <= peakSearchCents; c += 1.0)
    {
        const auto f = note * std::pow (2.0, c / 1200.0);
        const auto a = SignalAnalysis::toneAmplitude (samples.data(), samples.size(), f, sampleRate);
        if (a > best.amplitude)
            best = { f, a };
    }
    return best;
}

double noteFrequency (int midiNote) { return 440.0 * std::pow (2.0, (midiNote - 69) / 12.0); }

juce::String noteName (int midiNote) { return juce::MidiMessage::getMidiNoteName (midiNote, true, true, 4); }

juce::String decibels (double ratio) { return juce::String (20.0 * std::log10 (ratio), 2) + " dB"; }

bool writeFloatWav (const juce::File& file, const std::vector<float>& mono, int numChannels, double sampleRate)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;

    const auto dataBytes = (juce::uint32) (mono.size() * (size_t) numChannels * sizeof (float));
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * numChannels * (int) sizeof (float));
    out.writeShort ((short) (numChannels * (int) sizeof (float)));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (const auto sample : mono)
        for (int c = 0; c < numChannels; ++c)
            out.writeFloat (sample);

    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

bool writeSungTone (const juce::File& file,
                    double frequency,
                    double seconds,
                    double leadingSilence,
                    double sampleRate,
                    juce::String& error)
{
    const auto lead = (int) (leadingSilence * sampleRate);
    const auto length = (int) (seconds * sampleRate);
    const auto fade = (int) (0.08 * sampleRate);
    const auto tail = (int) (0.5 * sampleRate);

    std::vector<float> samples ((size_t) (lead + length + tail), 0.0f);
    std::vector<double> tone ((size_t) length);
    double peak = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        double x = 0.0;
        for (int k = 1; k <= 10; ++k)
            x += std::sin (twoPi * frequency * k * t + 0.7 * k) / k;

        const auto edge = std::min (i, length - 1 - i);
        if (edge < fade)
            x *= 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge / fade);

        tone[(size_t) i] = x;
        peak = std::max (peak, std::abs (x));
    }

    for (int i = 0; i < length; ++i)
        samples[(size_t) (lead + i)] = (float) (0.5 * tone[(size_t) i] / peak);

    if (!writeFloatWav (file, samples, 2, sampleRate))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    return true;
}

Outcome check (const juce::File& recording,
               const juce::File& toneFile,
               double toneFrequency,
               Expectation expectation,
               juce::StringArray& report)
{
    juce::AudioBuffer<float> rec, tone;
    double rate = 0.0, toneRate = 0.0;
    juce::String error;
    if (!loadWav (recording, rec, rate, error) || !loadWav (toneFile, tone, toneRate, error))
    {
        report.add (error);
        return Outcome::failed;
    }

    if (rec.getNumChannels() != 4 || std::abs (rate - toneRate) > 0.5)
    {
        report.add ("the recording has " + juce::String (rec.getNumChannels()) + " channels at " + juce::String (rate) +
                    " Hz; expected 4 at " + juce::String (toneRate) + " Hz");
        return Outcome::failed;
    }

    // 1. The player's outputs must hold the tone file intact: a dropped or repeated cycle
    // would make every later measurement meaningless.
    const auto recLength = rec.getNumSamples();
    const auto toneStart = firstAbove (tone.getReadPointer (0), tone.getNumSamples(), 1.0e-3f);
    const auto toneEnd = lastAbove (tone.getReadPointer (0), tone.getNumSamples(), 1.0e-3f);
    const auto recStart = firstAbove (rec.getReadPointer (0), recLength, 1.0e-3f);

    // The recorder starts a moment after the player, somewhere in the file's leading silence.
    const auto offset = recStart - toneStart;
    if (recStart <= 0 || offset + toneEnd >= recLength)
    {
        report.add ("the recording does not hold the whole tone (onset at sample " + juce::String (recStart) + " of " +
                    juce::String (recLength) + ")");
        return Outcome::damaged;
    }

    float worstInputError = 0.0f;
    int worstInputSample = 0;
    for (int i = juce::jmax (0, -offset); i <= toneEnd; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto e = std::abs (rec.getSample (c, offset + i) - tone.getSample (c, i));
            if (e > worstInputError)
            {
                worstInputError = e;
                worstInputSample = i;
            }
        }
    }

    report.add ("input: tone found at sample " + juce::String (recStart) + ", largest deviation from the file " +
                juce::String (worstInputError, 6));
    if (worstInputError > inputTolerance)
    {
        report.add ("the recorded input differs from the played file at tone sample " +
                    juce::String (worstInputSample));
        return Outcome::damaged;
    }

    auto outcome = Outcome::passed;
    const auto fail = [&] (const juce::String& message)
    {
        report.add ("FAIL: " + message);
        outcome = Outcome::failed;
    };

    // 2. Every output sample is finite and within [-1, 1].
    int outOfRange = 0;
    juce::String firstBad;
    for (int c = 2; c < 4; ++c)
    {
        for (int i = 0; i < recLength; ++i)
        {
            const auto x = rec.getSample (c, i);
            if (!std::isfinite (x) || std::abs (x) > 1.0f)
            {
                if (outOfRange++ == 0)
                    firstBad =
                        juce::String (x) + " on output " + juce::String (c - 1) + " at sample " + juce::String (i);
            }
        }
    }
    if (outOfRange > 0)
        fail (juce::String (outOfRange) + " output samples are not finite or outside [-1, 1], first " + firstBad);
    else
        report.add ("output: every sample finite and within [-1, 1]");

    // 3. Measurements over the steady part of the tone.
    const auto windowStart = recStart + (int) (settleSeconds * rate);
    const auto windowLength = (int) (analysisSeconds * rate);
    if (windowStart + windowLength > offset + toneEnd - (int) (0.1 * rate))
    {
        fail ("the tone is too short for the analysis window");
        return outcome;
    }

    const auto in = monoMix (rec, 0, windowStart, windowLength);
    const auto out = monoMix (rec, 2, windowStart, windowLength);
    const auto inRms = SignalAnalysis::rms (in.data(), in.size());
    const auto outRms = SignalAnalysis::rms (out.data(), out.size());
    report.add ("level: input " + decibels (inRms) + " RMS, output " + decibels (outRms) + " RMS, output/input " +
                decibels (outRms / inRms));

    if (outRms < 1.0e-3)
    {
        fail ("the output is silent");
        return outcome;
    }

    if (expectation == Expectation::sungPitchLevelMatched)
    {
        if (std::abs (20.0 * std::log10 (outRms / inRms)) > levelToleranceDb)
            fail ("the output level is not matched to the input within " + juce::String (levelToleranceDb, 1) + " dB");

        // Harmony mix 0 leaves only unison copies and the octave-down voice: the sung note in
        // one octave or the other (their onset delays comb-filter the fundamental in the mono
        // sum, so either may be the stronger), and none of the notes a harmony would add above it.
        const auto sung = juce::jmax (peakNear (out, toneFrequency, rate).amplitude,
                                      peakNear (out, toneFrequency * 0.5, rate).amplitude);
        double loudestOther = 0.0;
        int loudestSemitones = 0;
        for (int semitones = 1; semitones <= 6; ++semitones)
        {
            const auto peak = peakNear (out, toneFrequency * std::pow (2.0, semitones / 12.0), rate);
            if (peak.amplitude > loudestOther)
            {
                loudestOther = peak.amplitude;
                loudestSemitones = semitones;
            }
        }
        report.add ("pitch: sung note " + decibels (sung) + ", loudest note 1 to 6 semitones above it (" +
                    juce::String (loudestSemitones) + ") " + decibels (loudestOther) + ", " +
                    decibels (sung / juce::jmax (loudestOther, 1.0e-9)) + " apart");
        if (sung < chordPeakMargin * loudestOther)
            fail ("the sung note does not stand 12 dB above the notes a harmony would add");
        return outcome;
    }

    // Triad in C major over E4: E4, G4 and B4 present; every other note from D#4 to C5 absent
    // (G#4 included, which is what the voices would sing before the detector finds E4).
    const int chordNotes[] = { 64, 67, 71 };
    const int otherNotes[] = { 63, 65, 66, 68, 69, 70, 72 };

    double loudestOther = 0.0;
    juce::String loudestOtherName;
    for (const auto note : otherNotes)
    {
        const auto peak = peakNear (out, noteFrequency (note), rate);
        if (peak.amplitude > loudestOther)
        {
            loudestOther = peak.amplitude;
            loudestOtherName = noteName (note);
        }
    }
    report.add ("spectrum: loudest non-chord note " + loudestOtherName + " at " + decibels (loudestOther));

    for (const auto note : chordNotes)
    {
        const auto peak = peakNear (out, noteFrequency (note), rate);
        const auto offBy = SignalAnalysis::cents (peak.frequency, noteFrequency (note));
        report.add ("spectrum: " + noteName (note) + " peak " + decibels (peak.amplitude) + " at " +
                    juce::String (peak.frequency, 2) + " Hz (" + juce::String (offBy, 1) + " cents), " +
                    decibels (peak.amplitude / juce::jmax (loudestOther, 1.0e-9)) + " above " + loudestOtherName);

        if (peak.amplitude < chordPeakMargin * loudestOther)
            fail (noteName (note) + " does not stand 12 dB above the notes outside the chord");
        else if (std::abs (offBy) > peakPlacementCents)
            fail (noteName (note) + "'s peak is " + juce::String (offBy, 1) + " cents off the note");
    }

    return outcome;
}
} // namespace RecordingCheck
