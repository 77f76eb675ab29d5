/*
 * Puts LumraAudioProcessor, without a host, through the checks a plug-in validator makes. The
 * checks are white noise at every pairing of five sample rates and six block sizes, and parameter
 * jumps every 32 samples. They also cover device blocks longer than the prepared size, empty
 * buffers, and re-preparing without a release. Finally they check that processBlock never
 * allocates and that it copes with parameter writes from a second thread. isCleanOutput is the
 * common pass criterion. Every juce::Random has a fixed seed, so each run feeds the same noise and
 * parameter values.
 */
#include "SignalChainTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// The checks that plug-in validators make, reproduced without a host.

using namespace SignalChainTestHelpers;

namespace
{
// The rates run from 8 kHz to 192 kHz.
const double sampleRates[] = { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 };
// The block sizes include a single sample and 250, which is no power of two.
const int blockSizes[] = { 1, 64, 250, 256, 512, 1024 };

void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // nextFloat lies in [0, 1), so 2x - 1 spreads each sample uniformly over [-1, 1).
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
}

void setRandomParameters (LumraAudioProcessor& processor, juce::Random& random)
{
    // setValueNotifyingHost takes a normalised value, so each parameter lands at a random point of
    // its own range, whatever its plain range or step.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
}

// Finite, within the soft clip's range and never subnormal.
::testing::AssertionResult isCleanOutput (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto s = buffer.getSample (c, i);
            // A sample fails if it is NaN or infinite, if its magnitude is above 1, or if it is
            // subnormal. The first failing channel and sample are reported.
            if (!std::isfinite (s) || std::abs (s) > 1.0f || std::fpclassify (s) == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << s;
        }

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (ProcessorRobustness, WhiteNoiseAtEveryRateAndBlockSize)
{
    juce::Random random (1);
    juce::MidiBuffer midi;

    for (const auto sampleRate : sampleRates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << blockSize << " samples");
            // A fresh processor for each rate and size pair keeps state from the previous pairing
            // out of the result.
            LumraAudioProcessor processor;
            processor.prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int block = 0; block < 10; ++block)
            {
                fillWithNoise (buffer, random);
                processor.processBlock (buffer, midi);
                ASSERT_TRUE (isCleanOutput (buffer)) << "block " << block;
            }
        }
}

TEST (ProcessorRobustness, RandomParameterChangesEvery32Samples)
{
    juce::Random random (2);
    juce::MidiBuffer midi;

    for (const auto sampleRate : sampleRates)
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << blockSize << " samples");
            LumraAudioProcessor processor;
            // Parameters are randomised before prepareToPlay as well, so preparation itself starts
            // from values other than the defaults.
            setRandomParameters (processor, random);
            processor.prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int block = 0; block < 10; ++block)
            {
                fillWithNoise (buffer, random);

                // Each slice starts with new random parameters. With blockSize 250 there are seven
                // slices of 32 and a last one of 26; with blockSize 1 there is one slice of a
                // single sample.
                for (int start = 0; start < blockSize; start += 32)
                {
                    setRandomParameters (processor, random);
                    // This constructor wraps the buffer's own channel pointers from offset start
                    // without copying, so each slice is processed in place and the whole buffer is
                    // checked afterwards.
                    juce::AudioBuffer<float> part (
                        buffer.getArrayOfWritePointers(), 2, start, juce::jmin (32, blockSize - start));
                    processor.processBlock (part, midi);
                }

                ASSERT_TRUE (isCleanOutput (buffer)) << "block " << block;
            }
        }
}

TEST (ProcessorRobustness, LongerBlocksRunAsConsecutivePreparedBlocks)
{
    // A device block longer than the prepared size sounds exactly as if the host had cut it up.
    for (const auto longBlock : { 1024, 1300 })
    {
        SCOPED_TRACE (longBlock);
        LumraAudioProcessor whole, cut;
        for (auto* p : { &whole, &cut })
        {
            // Full harmony mix and 7 voices make the compared output depend on the harmony path as
            // well as the dry chain.
            setParameters (*p, { { "harmonyMix", 1.0f }, { "voices", 7.0f } });
            p->prepareToPlay (44100.0, 512);
        }

        // The signal is eight long blocks per channel, with different noise seeds on the left and
        // right.
        const Stereo signal { noise (8 * (size_t) longBlock, 0.5f, 5), noise (8 * (size_t) longBlock, 0.5f, 6) };
        Stereo expected = signal;
        juce::MidiBuffer midi;

        juce::AudioBuffer<float> buffer (2, longBlock);
        for (int start = 0; start < (int) signal.left.size(); start += longBlock)
        {
            buffer.copyFrom (0, 0, signal.left.data() + start, longBlock);
            buffer.copyFrom (1, 0, signal.right.data() + start, longBlock);
            {
                // The counter only spans this call: an over-long block must be handled without
                // allocating, while the copies and the cut loop below are outside the count.
                AllocationCounter allocations;
                whole.processBlock (buffer, midi);
                ASSERT_EQ (allocations.getCount(), 0u);
            }

            // The same samples in pieces of at most 512.
            for (int piece = 0; piece < longBlock; piece += 512)
            {
                const auto n = juce::jmin (512, longBlock - piece);
                juce::AudioBuffer<float> part (2, n);
                part.copyFrom (0, 0, signal.left.data() + start + piece, n);
                part.copyFrom (1, 0, signal.right.data() + start + piece, n);
                cut.processBlock (part, midi);

                for (int i = 0; i < n; ++i)
                {
                    // The comparison is exact float equality, not a tolerance; the streamed index
                    // is the sample's absolute position in the signal.
                    ASSERT_EQ (buffer.getSample (0, piece + i), part.getSample (0, i)) << start + piece + i;
                    ASSERT_EQ (buffer.getSample (1, piece + i), part.getSample (1, i)) << start + piece + i;
                }
            }
        }
    }
}

TEST (ProcessorRobustness, EmptyBuffersAreHarmless)
{
    LumraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    // The buffers have zero samples, zero channels at the prepared size, and zero channels at four
    // times it. None may disturb the noise run that follows.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 256), noChannelsLong (0, 1000);
    processor.processBlock (noSamples, midi);
    processor.processBlock (noChannels, midi);
    processor.processBlock (noChannelsLong, midi);

    juce::Random random (3);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 10; ++block)
    {
        fillWithNoise (buffer, random);
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (isCleanOutput (buffer));
    }
}

TEST (ProcessorRobustness, PreparingAgainWithoutReleasingStartsAfresh)
{
    // The reverb's own parameter ramps run only once per instance, so it is mixed out here; every
    // other part of the chain must come back exactly to its freshly prepared state.
    LumraAudioProcessor reused, fresh;
    for (auto* p : { &reused, &fresh })
        setParameters (*p, { { "reverb", 0.0f }, { "feedback", 0.8f }, { "voices", 12.0f }, { "lowOctave", 0.7f } });

    // The reused processor is first prepared at another rate and block size and run with louder
    // noise, then prepared again with no releaseResources in between.
    reused.prepareToPlay (96000.0, 1024);
    process (reused, { noise (20000, 0.8f, 7), noise (20000, 0.8f, 8) }, 1024);
    reused.prepareToPlay (44100.0, 512);
    fresh.prepareToPlay (44100.0, 512);

    const Stereo signal { noise (20000, 0.4f, 9), noise (20000, 0.4f, 10) };
    const auto a = process (reused, signal, 512);
    const auto b = process (fresh, signal, 512);
    // Exact vector equality: any state left over from the first preparation would make the two
    // outputs differ.
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (ProcessorRobustness, ProcessBlockNeverAllocates)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();

    struct Case
    {
        const char* name;
        int numChannels, blockSize;
        bool everythingOn;
        juce::AudioChannelSet in, out;
    };

    // The 3-channel and 1-channel cases hand processBlock a channel count that differs from the
    // stereo layout. The 1024 cases exceed the prepared size, which is capped at 512 below.
    const Case cases[] = {
        { "defaults, stereo", 2, 512, false, stereo, stereo },
        { "33 voices, harmony and every effect", 2, 512, true, stereo, stereo },
        { "mono", 1, 256, true, stereo, stereo },
        { "three channels", 3, 256, true, stereo, stereo },
        { "twice the prepared size", 2, 1024, true, stereo, stereo },
        { "mono in, stereo out", 2, 256, true, mono, stereo },
        { "stereo in, mono out", 2, 256, true, stereo, mono },
        { "disabled in, twice the prepared size", 2, 1024, true, juce::AudioChannelSet::disabled(), stereo },
    };

    juce::Random random (4);
    juce::MidiBuffer midi;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // The layout must be accepted before anything is measured; the mono-out and disabled-in
        // cases depend on it.
        ASSERT_TRUE (processor.setBusesLayout (layout));
        if (c.everythingOn)
            setParameters (processor,
                           { { "voices", 33.0f },
                             { "harmonyMix", 1.0f },
                             { "lowOctave", 1.0f },
                             { "chorus", 1.0f },
                             { "reverb", 1.0f },
                             { "feedback", 1.0f } });
        // jmin caps the prepared size at 512, so a 1024 case processes twice the prepared block.
        processor.prepareToPlay (44100.0, juce::jmin (c.blockSize, 512));

        juce::AudioBuffer<float> buffer (c.numChannels, c.blockSize);
        for (int block = 0; block < 12; ++block) // several pitch analyses included
        {
            fillWithNoise (buffer, random);
            // Changing chorus, key and voices midway puts the reaction to a parameter change
            // inside an allocation-counted call too.
            if (block == 6)
                setParameters (processor, { { "chorus", 0.1f }, { "key", 5.0f }, { "voices", 3.0f } });

            // The counter is created after the noise fill and any parameter change, so only
            // processBlock's own allocations are counted.
            AllocationCounter allocations;
            processor.processBlock (buffer, midi);
            ASSERT_EQ (allocations.getCount(), 0u) << "block " << block;
        }
    }
}

TEST (ProcessorConcurrency, ParameterChangesFromAnotherThreadWhileProcessing)
{
    LumraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    std::atomic<bool> done { false };
    // The second thread keeps writing random normalised values to every parameter until done is
    // set, while the loop below processes.
    std::thread controls (
        [&]
        {
            juce::Random random (5);
            while (!done.load())
            {
                setRandomParameters (processor, random);
                std::this_thread::yield();
            }
        });

    juce::Random random (6);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 256);
    bool clean = true;
    // The loop exits on the first unclean block instead of asserting. An ASSERT would return early
    // without joining the thread, and destroying a joinable std::thread terminates the program.
    for (int block = 0; block < 150 && clean; ++block)
    {
        fillWithNoise (buffer, random);
        processor.processBlock (buffer, midi);
        clean = isCleanOutput (buffer);
    }

    // done must be set before join, or the control thread would never leave its loop and join
    // would not return.
    done = true;
    controls.join();
    EXPECT_TRUE (clean);
}
