/*
 * Checks the harmony engine's voice layout and its rendered output: voice count clamping, and the
 * pan, detune, pitch ratio and onset delay of each voice. It also covers width, the low octave
 * voice, voices switched off and back on, and the absence of allocation while rendering. A fixture
 * prepares one heap-allocated engine at 44100 Hz and renders whole input vectors one sample at a
 * time through processSample. Inputs come from seeded noise or SignalAnalysis sines, so results
 * repeat exactly. A last test renders the same blocks through the engine and through
 * LiteralHarmonyEngine and requires identical samples.
 */
#include "engine/HarmonyEngine.h"
#include "LiteralHarmonyEngine.h"
#include "support/AllocationCounter.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Chord indices for contextWith: unison keeps voices at the sung pitch, thirdAbove puts one voice
// four semitones up, and triad spreads voices over chord steps.
constexpr int unison = 0;
constexpr int thirdAbove = 1;
constexpr int triad = 3;

struct Stereo
{
    std::vector<float> left, right;
};

class HarmonyEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare (44100.0); }

    // Both outputs start sized to the input; the engine writes one left and one right sample per
    // input sample and carries its state across calls.
    Stereo render (const std::vector<float>& input, float harmonyMix)
    {
        Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };

        for (size_t i = 0; i < input.size(); ++i)
            engine->processSample (input[i], harmonyMix, out.left[i], out.right[i]);

        return out;
    }

    // Only chord and midiNote are set; key and scale keep MusicalContext's defaults.
    static MusicalContext contextWith (int chord, float midiNote = 60.0f)
    {
        MusicalContext context;
        context.chord = chord;
        context.midiNote = midiNote;
        return context;
    }

    // Converts a ratio to cents, e.g. 2.0 gives 1200 and 2^(4/12) gives 400.
    static double cents (float ratio) { return 1200.0 * std::log2 ((double) ratio); }

    // The engine is large (34 voices with their delay lines): keep it off the stack.
    std::unique_ptr<HarmonyEngine> engine = std::make_unique<HarmonyEngine>();
};

// Uniform noise in [-0.8, 0.8) from a fixed seed, so each run sees the same samples.
std::vector<float> noise (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-0.8f, 0.8f);
    std::vector<float> samples (count);

    for (auto& x : samples)
        x = distribution (generator);

    return samples;
}
} // namespace

TEST_F (HarmonyEngineTest, VoiceCountIsClampedToOneToThirtyThree)
{
    // Pairs of requested and expected count: anything below 1 becomes 1, and anything above 33
    // becomes 33.
    const std::pair<int, int> cases[] = { { -5, 1 }, { 0, 1 }, { 1, 1 }, { 17, 17 }, { 33, 33 }, { 40, 33 } };

    for (const auto& [requested, expected] : cases)
    {
        engine->updateVoices (requested, 0.6f, 8.0f, 0.0f, contextWith (triad));
        EXPECT_EQ (engine->numVoices, expected) << requested;
    }
}

TEST_F (HarmonyEngineTest, DefaultSettingsSpreadFiveVoices)
{
    struct Expected
    {
        float pan;
        double detuneCents;
        double harmonyCents; // C major, sung C: chord steps 0, 2, 4, 0, 2 plus a ±4 cent spread
        float delaySamples;
    };

    // Pan runs from -width to +width in equal steps, -0.6 to 0.6 here. Delays step by 88.2
    // samples: 8 ms at 44100 Hz is 352.8 samples, split over four gaps. Harmony is each chord step
    // plus -4, -2, 0, 2, 4 cents, e.g. E at 400 minus 2 gives 398.
    const Expected expected[] = {
        { -0.6f, -9.0, -4.0, 0.0f }, { -0.3f, -4.5, 398.0, 88.2f }, { 0.0f, 0.0, 700.0, 176.4f },
        { 0.3f, 4.5, 2.0, 264.6f },  { 0.6f, 9.0, 404.0, 352.8f },
    };

    engine->updateVoices (5, 0.6f, 8.0f, 0.25f, contextWith (triad));
    ASSERT_EQ (engine->numVoices, 5);
    // The low octave level is stored as given.
    EXPECT_EQ (engine->lowOctaveLevel, 0.25f);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& voice = engine->voices[i];
        EXPECT_NEAR (voice.pan, expected[i].pan, 1.0e-6);
        EXPECT_NEAR (cents (voice.detune.ratio), expected[i].detuneCents, 1.0e-3);
        EXPECT_NEAR (cents (voice.harmony.ratio), expected[i].harmonyCents, 1.0e-3);
        EXPECT_NEAR (voice.timing.getDelay(), expected[i].delaySamples, 1.0e-3);
    }
}

TEST_F (HarmonyEngineTest, OneVoiceIsCentredUndetunedAndUndelayed)
{
    engine->updateVoices (1, 1.0f, 30.0f, 0.0f, contextWith (thirdAbove));
    const auto& voice = engine->voices[0];

    // With a single voice the spread collapses: no pan, a unity detune ratio and no delay, even at
    // width 1 and 30 ms.
    EXPECT_EQ (voice.pan, 0.0f);
    EXPECT_EQ (voice.detune.ratio, 1.0f);
    // Only the harmony ratio remains: four semitones up for thirdAbove, about 1.26.
    EXPECT_FLOAT_EQ (voice.harmony.ratio, std::pow (2.0f, 4.0f / 12.0f));
    EXPECT_EQ (voice.timing.getDelay(), 0.0f);
}

TEST_F (HarmonyEngineTest, OneUnisonVoiceIsTheInputDelayedAtHalfPowerOnEachSide)
{
    // Unity ratio: the shifter's 2433.5-sample tap delay, then sqrt(0.5) on both sides with g = 1.
    engine->updateVoices (1, 0.6f, 8.0f, 0.0f, contextWith (unison));

    auto input = SignalAnalysis::sine (8000, 523.0, 44100.0, 0.7);
    // An impulse at sample 50 makes any timing error show up as a shifted spike.
    input[50] = 1.0f;
    const auto out = render (input, 0.0f);
    const float side = std::sqrt (0.5f);

    for (size_t i = 0; i < input.size(); ++i)
    {
        // A delay of 2433.5 samples is the mean of the samples 2433 and 2434 back, scaled by
        // sqrt(0.5), about 0.707. Before sample 2434, both taps still read silence.
        const float expected = i < 2434 ? 0.0f : side * 0.5f * (input[i - 2433] + input[i - 2434]);
        ASSERT_NEAR (out.left[i], expected, 2.0e-6) << i;
        // Both sides must be bit-identical, since the one voice sits at the centre.
        ASSERT_EQ (out.left[i], out.right[i]) << i;
    }
}

TEST_F (HarmonyEngineTest, ChordOutsideTheTableActsAsUnison)
{
    for (const int chord : { -1, 5, 9 })
    {
        // A fresh engine for each chord; only the ratios set by updateVoices are compared, so it
        // is never prepared.
        auto strange = std::make_unique<HarmonyEngine>();
        strange->updateVoices (7, 0.6f, 8.0f, 0.0f, contextWith (chord, 64.0f));
        engine->updateVoices (7, 0.6f, 8.0f, 0.0f, contextWith (unison, 64.0f));

        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (strange->voices[i].harmony.ratio, engine->voices[i].harmony.ratio) << chord << " " << i;
    }
}

TEST_F (HarmonyEngineTest, WidthZeroGivesIdenticalSides)
{
    engine->updateVoices (5, 0.0f, 8.0f, 0.25f, contextWith (triad));
    const auto out = render (noise (6000, 1), 0.5f);

    // Width 0 puts every voice at the centre, so the sides must match bit for bit; the RMS check
    // rules out two silent sides.
    EXPECT_EQ (out.left, out.right);
    EXPECT_GT (SignalAnalysis::rms (out.left.data(), out.left.size()), 0.05);
}

TEST_F (HarmonyEngineTest, FullWidthSplitsTwoVoicesHardLeftAndRight)
{
    // Harmony copies only: voice 0 sings C (4 cents flat), voice 1 the E above (4 cents sharp).
    constexpr double rate = 44100.0;
    // Middle C in Hz. E is 400 cents up plus the 4-cent spread, and cFlat is 4 cents down.
    const double c = 261.6256;
    const double e = c * std::pow (2.0, 404.0 / 1200.0);
    const double cFlat = c * std::pow (2.0, -4.0 / 1200.0);

    // Two voices at width 1 sit at pan -1 and +1, and timing 0 gives them no onset offset.
    engine->updateVoices (2, 1.0f, 0.0f, 0.0f, contextWith (triad));
    const auto out = render (SignalAnalysis::sine (40000, c, rate, 0.8), 1.0f);

    // Analysis starts at sample 20000, past the shifter's start-up delay, and spans 16384 samples;
    // peaks are searched within 3% of each target.
    const size_t start = 20000, count = 16384;
    const auto amplitude = [&] (const std::vector<float>& side, double hz)
    { return SignalAnalysis::toneAmplitude (side.data() + start, count, hz, rate); };
    const auto strongestNear = [&] (const std::vector<float>& side, double hz)
    { return SignalAnalysis::strongestFrequency (side.data() + start, count, rate, 0.97 * hz, 1.03 * hz, 0.1); };

    EXPECT_NEAR (strongestNear (out.left, cFlat), cFlat, cFlat * 0.01);
    EXPECT_NEAR (strongestNear (out.right, e), e, e * 0.01);

    // The other voice's gain is exactly 0: what shows up is only the analysis window's leakage.
    EXPECT_LT (amplitude (out.left, e), 1.0e-3 * amplitude (out.right, e));
    EXPECT_LT (amplitude (out.right, cFlat), 1.0e-3 * amplitude (out.left, cFlat));
}

TEST_F (HarmonyEngineTest, TimingSpreadsOnsetsUpToTheLastVoice)
{
    // A single voice gets no delay, even with 30 ms of timing.
    engine->updateVoices (1, 0.6f, 30.0f, 0.0f, contextWith (triad));
    EXPECT_EQ (engine->voices[0].timing.getDelay(), 0.0f);

    for (const int n : { 2, 5, 33 })
    {
        engine->updateVoices (n, 0.6f, 30.0f, 0.0f, contextWith (triad));
        EXPECT_EQ (engine->voices[0].timing.getDelay(), 0.0f) << n;
        // The last voice always gets the full 30 ms, which is 1323 samples at 44100 Hz, whatever
        // the voice count.
        EXPECT_NEAR (engine->voices[n - 1].timing.getDelay(), 1323.0f, 1.0e-3) << n;
    }
}

TEST_F (HarmonyEngineTest, UnusableTimingGivesNoDelayAndStillRenders)
{
    // A NaN spread would otherwise reach the delay line as an undefined integer read position.
    for (const float timing : { std::nanf (""), -30.0f })
    {
        // Both NaN and a negative spread must give every voice zero delay.
        engine->updateVoices (5, 0.6f, timing, 0.25f, contextWith (triad));

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (engine->voices[i].timing.getDelay(), 0.0f) << timing << " " << i;

        const auto out = render (noise (6000, 7), 0.5f);
        // Every left sample must be finite after the bad timing.
        EXPECT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float x) { return std::isfinite (x); }));
    }
}

TEST_F (HarmonyEngineTest, LowVoiceRunsOnlyAboveTheThreshold)
{
    const auto input = noise (3000, 2);

    // A level of exactly 1e-4 counts as off: the low voice's write position stays at 0, so it
    // processed nothing.
    engine->updateVoices (1, 0.6f, 8.0f, 1.0e-4f, contextWith (unison));
    const auto atThreshold = render (input, 0.0f);
    EXPECT_EQ (engine->lowVoice.detune.writePos, 0);

    auto reference = std::make_unique<HarmonyEngine>();
    reference->prepare (44100.0);
    reference->updateVoices (1, 0.6f, 8.0f, 0.0f, contextWith (unison));
    Stereo without { std::vector<float> (input.size()), std::vector<float> (input.size()) };

    for (size_t i = 0; i < input.size(); ++i)
        reference->processSample (input[i], 0.0f, without.left[i], without.right[i]);

    // The output must equal that of a level-0 engine bit for bit, so the low voice adds nothing at
    // the threshold.
    EXPECT_EQ (atThreshold.left, without.left);

    // Just above: the low voice runs, an octave down from the input, added unpanned.
    engine->updateVoices (1, 0.6f, 8.0f, std::nextafter (1.0e-4f, 1.0f), contextWith (unison));
    render (input, 0.0f);
    // One write per input sample makes 3000, and a ratio of 0.5 is one octave down.
    EXPECT_EQ (engine->lowVoice.detune.writePos, 3000);
    EXPECT_EQ (engine->lowVoice.detune.ratio, 0.5f);
}

TEST_F (HarmonyEngineTest, LowVoiceAddsAnOctaveDownUnpannedAndScaledByItsLevel)
{
    constexpr double rate = 44100.0;
    const auto input = SignalAnalysis::sine (40000, 440.0, rate, 0.8);

    // The low voice's share: the same voices rendered with and without it.
    const auto lowShare = [&] (float level)
    {
        std::unique_ptr<HarmonyEngine> engines[] = { std::make_unique<HarmonyEngine>(),
                                                     std::make_unique<HarmonyEngine>() };
        Stereo out[2];

        for (int e = 0; e < 2; ++e)
        {
            engines[e]->prepare (rate);
            // Engine 0 has the low voice at the given level and engine 1 has none, so their
            // difference is the low voice alone.
            engines[e]->updateVoices (2, 1.0f, 0.0f, e == 0 ? level : 0.0f, contextWith (unison));
            out[e] = { std::vector<float> (input.size()), std::vector<float> (input.size()) };

            for (size_t i = 0; i < input.size(); ++i)
                engines[e]->processSample (input[i], 0.0f, out[e].left[i], out[e].right[i]);
        }

        // The first 20000 samples are dropped, so only the settled output is compared.
        Stereo share { std::vector<float> (input.size() - 20000), std::vector<float> (input.size() - 20000) };

        for (size_t i = 20000; i < input.size(); ++i)
        {
            share.left[i - 20000] = out[0].left[i] - out[1].left[i];
            share.right[i - 20000] = out[0].right[i] - out[1].right[i];
        }

        return share;
    };

    const auto half = lowShare (0.5f);
    const auto quarter = lowShare (0.25f);

    const double found = SignalAnalysis::strongestFrequency (half.left.data(), 16384, rate, 210.0, 230.0, 0.1);
    // A 440 Hz input an octave down gives 220 Hz, and 2.2 Hz is a 1% tolerance.
    EXPECT_NEAR (found, 220.0, 2.2);

    const double halfLeft = SignalAnalysis::rms (half.left.data(), half.left.size());
    EXPECT_GT (halfLeft, 0.1);
    // Equal RMS on both sides shows that the low voice is unpanned.
    EXPECT_NEAR (SignalAnalysis::rms (half.right.data(), half.right.size()), halfLeft, 1.0e-4);
    // A quarter level gives half the RMS of a half level, so the level scales the signal linearly.
    EXPECT_NEAR (SignalAnalysis::rms (quarter.left.data(), quarter.left.size()), 0.5 * halfLeft, 1.0e-4);
}

TEST_F (HarmonyEngineTest, StoppedVoicesKeepTheirAudioAndResumeWithIt)
{
    // Nine voices fill their buffers with noise first.
    engine->updateVoices (9, 0.6f, 8.0f, 0.0f, contextWith (triad));
    render (noise (4000, 3), 0.5f);

    std::vector<std::vector<float>> heldBuffers;
    std::vector<float> heldPositions;

    // Voices 3 to 8 are the ones the next update switches off; their buffers and their read and
    // write positions are copied.
    for (int i = 3; i < 9; ++i)
    {
        const auto& voice = engine->voices[i];
        heldBuffers.push_back (voice.detune.buffer);
        heldBuffers.push_back (voice.harmony.buffer);
        heldPositions.insert (heldPositions.end(), { voice.detune.readA, voice.detune.readB, voice.harmony.readA });
        heldPositions.push_back ((float) voice.detune.writePos);
    }

    // Down to three voices with a different width, timing and chord; 5000 samples then pass
    // through the three that stay on.
    engine->updateVoices (3, 1.0f, 20.0f, 0.0f, contextWith (unison));
    render (noise (5000, 4), 0.5f);

    // b and p walk the saved copies in the order they were pushed: two buffers and four positions
    // per voice.
    for (int i = 3, b = 0, p = 0; i < 9; ++i)
    {
        SCOPED_TRACE (i);
        const auto& voice = engine->voices[i];
        EXPECT_EQ (voice.detune.buffer, heldBuffers[(size_t) b++]);
        EXPECT_EQ (voice.harmony.buffer, heldBuffers[(size_t) b++]);
        EXPECT_EQ (voice.detune.readA, heldPositions[(size_t) p++]);
        EXPECT_EQ (voice.detune.readB, heldPositions[(size_t) p++]);
        EXPECT_EQ (voice.harmony.readA, heldPositions[(size_t) p++]);
        EXPECT_EQ ((float) voice.detune.writePos, heldPositions[(size_t) p++]);
    }

    // Back to 9 voices with silent input: the returning voices still sound, from the old audio.
    engine->updateVoices (9, 0.6f, 8.0f, 0.0f, contextWith (triad));
    const auto out = render (std::vector<float> (2000, 0.0f), 0.5f);
    EXPECT_GT (SignalAnalysis::rms (out.left.data(), out.left.size()), 0.01);
}

TEST_F (HarmonyEngineTest, NothingIsAllocatedAfterPrepare)
{
    const auto input = noise (2048, 5);
    float left = 0.0f, right = 0.0f;
    // Counting starts here, after prepare in SetUp, and covers updateVoices as well as
    // processSample.
    const AllocationCounter counter;

    // The voice count drops to 1 and climbs back to 33, so switching voices on again must not
    // allocate either.
    for (const int voices : { 33, 5, 1, 33 })
    {
        engine->updateVoices (voices, 0.6f, 30.0f, 0.25f, contextWith (triad, 64.3f));

        for (const float x : input)
            engine->processSample (x, 0.4f, left, right);
    }

    EXPECT_EQ (counter.getCount(), 0u);
}

// The engine renders its voices in passes and four voices at a time; the literal step-by-step
// rendering must come out the same to the last bit, block after block.
TEST (HarmonyEngineExactness, MatchesTheLiteralRenderingBitForBit)
{
    struct Block
    {
        int voices;
        float width, timingMs, lowOctave, harmonyMix;
        int key, scale, chord;
        float midiNote;
    };

    // Twelve 600-sample blocks change every setting between blocks, including out-of-range values
    // such as 0 and 40 voices, scale -1 and chord 9.
    const Block blocks[] = {
        { 5, 0.6f, 8.0f, 0.25f, 0.0f, 0, 0, 3, 60.0f },   { 33, 1.0f, 30.0f, 0.7f, 0.3f, 2, 1, 4, 61.4f },
        { 9, 0.35f, 12.5f, 0.0f, 1.0f, 9, 4, 1, 57.2f },  { 3, 0.9f, 3.0f, 1.0e-4f, 0.5f, 5, 2, 2, 70.9f },
        { 9, 0.0f, 0.0f, 0.9f, 0.75f, 11, -1, 9, 48.0f }, { 1, 0.5f, 20.0f, 0.1f, 0.2f, 0, 3, 0, 66.0f },
        { 2, 1.0f, 30.0f, 0.0f, 0.6f, 7, 7, 3, 83.5f },   { 6, 0.2f, 5.0f, 0.3f, 0.9f, 3, 0, 4, 52.1f },
        { 33, 0.6f, 8.0f, 0.25f, 0.45f, 0, 1, 3, 64.0f }, { 40, 0.8f, 25.0f, 0.5f, 0.55f, 4, 2, 1, 59.9f },
        { 0, 0.6f, 8.0f, 0.25f, 0.15f, 1, 4, 2, 72.0f },  { 31, 0.7f, 15.0f, 0.05f, 1.0f, 6, 3, 4, 45.3f },
    };

    // The whole comparison runs at two sample rates, each with a fresh pair of engines.
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto engine = std::make_unique<HarmonyEngine>();
        auto literal = std::make_unique<LiteralHarmonyEngine>();
        engine->prepare (rate);
        literal->prepare (rate);

        // One continuous noise input covers all blocks, so each block starts from the state the
        // previous one left.
        const auto input = noise (600 * std::size (blocks), 6);
        size_t at = 0;

        for (const auto& b : blocks)
        {
            const MusicalContext context { b.key, b.scale, b.chord, b.midiNote };
            engine->updateVoices (b.voices, b.width, b.timingMs, b.lowOctave, context);
            literal->updateVoices (b.voices, b.width, b.timingMs, b.lowOctave, context);

            for (int i = 0; i < 600; ++i, ++at)
            {
                float l1, r1, l2, r2;
                engine->processSample (input[at], b.harmonyMix, l1, r1);
                literal->processSample (input[at], b.harmonyMix, l2, r2);
                // ASSERT stops at the first differing sample and reports its index and voice
                // count.
                ASSERT_EQ (l1, l2) << "sample " << at << ", " << b.voices << " voices";
                ASSERT_EQ (r1, r2) << "sample " << at << ", " << b.voices << " voices";
            }
        }
    }
}
