#include "LumraAudioProcessor.h"
#include "ParameterTreeInput.h"

#include "editor/LumraAudioProcessorEditor.h"

#include <cmath>
#include <string_view>

namespace
{
// Positions in rawParameterValues, which follows the parameters' declaration order.
namespace Index
{
enum : size_t
{
    voices,
    width,
    timing,
    lowOctave,
    voicesMix,
    chorus,
    reverb,
    feedback,
    tone,
    characterMix,
    key,
    scale,
    chord,
    harmonyMix
};
} // namespace Index

static_assert (std::string_view (ParameterIds::all[Index::harmonyMix]) == ParameterIds::harmonyMix);
static_assert (std::string_view (ParameterIds::all[Index::tone]) == ParameterIds::tone);

// The parameter that each smoother follows, in smoother order.
constexpr std::array<size_t, 9> smoothedParameters { Index::width,     Index::timing,       Index::lowOctave,
                                                     Index::voicesMix, Index::chorus,       Index::reverb,
                                                     Index::feedback,  Index::characterMix, Index::harmonyMix };

// +120 dBFS: far above any level a voice or a mix can reach, yet low enough that no square, sum or
// feedback loop in the chain can overflow a float, whatever the settings.
constexpr float maxInputMagnitude = 1.0e6f;

// One NaN or infinity from the device would otherwise stay in the delay lines, the reverb and the
// level follower for good, and so would one huge sample, whose square overflows the level
// follower's power to infinity. Non-finite samples count as silence; huge ones are held at the
// bound, so their echoes die away like those of any loud sample.
inline float boundedInput (float sample) noexcept
{
    if (std::isfinite (sample))
        return juce::jlimit (-maxInputMagnitude, maxInputMagnitude, sample);

    return 0.0f;
}

void softClip (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = std::tanh (samples[i]);
}
} // namespace

LumraAudioProcessor::LumraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
    , presetManager (parameters)
{
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        rawParameterValues[i] = parameters.getRawParameterValue (ParameterIds::all[i]);
}

LumraAudioProcessor::~LumraAudioProcessor() = default;

const juce::String LumraAudioProcessor::getName() const { return "XJ Lumra"; }

void LumraAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;

    engine.prepare (sampleRate);
    chorus.prepare (sampleRate);
    echo.prepare (sampleRate);
    detector.prepare (sampleRate);

    levelCoefficient = std::exp (-1.0f / (static_cast<float> (sampleRate) * 0.3f));
    inputPower = 1.0e-6f;
    outputPower = 1.0e-6f;

    // The reverb is deliberately left at the 44100 Hz of its construction: it sounds the same at every rate.
    juce::Reverb::Parameters reverbParameters;
    reverbParameters.roomSize = 0.6f;
    reverbParameters.damping = 0.4f;
    reverbParameters.wetLevel = 0.33f;
    reverbParameters.dryLevel = 0.0f;
    reverbParameters.width = 1.0f;
    reverbParameters.freezeMode = 0.0f;
    reverb.setParameters (reverbParameters);
    reverb.reset();

    // At least one sample, so that processBlock always makes progress through a long block.
    const auto workBufferSize = juce::jmax (1, samplesPerBlock);
    effectsBuffer.setSize (2, workBufferSize);
    reverbBuffer.setSize (2, workBufferSize);
    voiceBuffer.setSize (2, workBufferSize);
    inputBuffer.setSize (1, workBufferSize);

    for (auto& smoother : smoothers)
        smoother.reset (sampleRate, 0.02);

    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setCurrentAndTargetValue (rawParameterValues[smoothedParameters[i]]->load());
}

void LumraAudioProcessor::updateBlockParameters (int numSamples) noexcept
{
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i].setTargetValue (rawParameterValues[smoothedParameters[i]]->load());

    auto& p = blockParameters;
    p.voices = static_cast<int> (rawParameterValues[Index::voices]->load());
    p.width = smoothers[0].skip (numSamples);
    p.timing = smoothers[1].skip (numSamples);
    p.lowOctave = smoothers[2].skip (numSamples);
    p.voicesMix = smoothers[3].skip (numSamples);
    p.chorus = smoothers[4].skip (numSamples);
    p.reverb = smoothers[5].skip (numSamples);
    p.feedback = smoothers[6].skip (numSamples);
    p.characterMix = smoothers[7].skip (numSamples);
    p.harmonyMix = smoothers[8].skip (numSamples);

    chorus.setDepth (p.chorus);
    echo.setTone (rawParameterValues[Index::tone]->load());

    context.key = juce::jlimit (0, 11, static_cast<int> (rawParameterValues[Index::key]->load()));
    context.scale = static_cast<int> (rawParameterValues[Index::scale]->load());
    context.chord = static_cast<int> (rawParameterValues[Index::chord]->load());

    // The detector's estimate comes from analyses finished during earlier blocks.
    if (detector.confidence > 0.5f && detector.frequency > 20.0f)
        context.midiNote = std::log2 (detector.frequency / 440.0f) * 12.0f + 69.0f;

    engine.updateVoices (p.voices, p.width, p.timing, p.lowOctave, context);
}

// Nothing is freed: the next prepareToPlay reuses every buffer.
void LumraAudioProcessor::releaseResources() {}

void LumraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Empty work buffers: never prepared, so nothing in the chain has memory to run on.
    const auto preparedBlockSize = voiceBuffer.getNumSamples();
    if (preparedBlockSize == 0)
        return;

    const auto numSamples = buffer.getNumSamples();

    // A host's buffer is as wide as the wider bus, so the layout, not the width, tells which channels
    // an input feeds and which an output takes: a channel that no input feeds may hold anything.
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto numInputs = juce::jmin (numChannels, getTotalNumInputChannels());
    const auto numOutputs = juce::jmin (numChannels, getTotalNumOutputChannels());

    // A disabled input is taken in as a silent mono input.
    if (numChannels > 0 && numInputs == 0)
        buffer.clear (0, 0, numSamples);

    // The standalone player passes on whatever block the device delivers, which may be longer
    // than the prepared size: run it as consecutive blocks that fit the work buffers.
    for (int start = 0;;)
    {
        const auto n = juce::jmin (preparedBlockSize, numSamples - start);

        updateBlockParameters (n);

        if (numChannels > 0)
        {
            auto* channel0 = buffer.getWritePointer (0) + start;
            auto* channel1 = numChannels > 1 ? buffer.getWritePointer (1) + start : nullptr;

            // Without a right input the left one feeds both sides; without a right output the left
            // one carries both sides.
            renderVoicesAndEffects (channel0, numInputs > 1 ? channel1 : nullptr, n);
            applyReverb (n);
            mixAndMatchLevel (channel0, numOutputs > 1 ? channel1 : nullptr, n);

            softClip (channel0, n);
            if (numOutputs > 1)
                softClip (channel1, n);
        }

        start += n;
        if (start >= numSamples)
            break;
    }
}

void LumraAudioProcessor::renderVoicesAndEffects (const float* inputL, const float* inputR, int numSamples) noexcept
{
    const auto& p = blockParameters;
    const auto feedDetector = p.harmonyMix > 0.001f;

    auto* input = inputBuffer.getWritePointer (0);
    auto* voiceL = voiceBuffer.getWritePointer (0);
    auto* voiceR = voiceBuffer.getWritePointer (1);
    auto* effectsL = effectsBuffer.getWritePointer (0);
    auto* effectsR = effectsBuffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto dryL = boundedInput (inputL[i]);
        const auto dryR = inputR != nullptr ? boundedInput (inputR[i]) : dryL;
        const auto mono = inputR != nullptr ? (dryL + dryR) * 0.5f : dryL;
        input[i] = mono;

        if (feedDetector)
            detector.pushSample (mono);

        float vL = 0.0f, vR = 0.0f;
        engine.processSample (mono, p.harmonyMix, vL, vR);

        const auto bL = dryL + (vL - dryL) * p.voicesMix;
        const auto bR = dryR + (vR - dryR) * p.voicesMix;
        voiceL[i] = bL;
        voiceR[i] = bR;

        const auto [cL, cR] = chorus.processSample (bL, bR, p.chorus);
        const auto e = echo.processSample ((cL + cR) * 0.5f, p.feedback);
        effectsL[i] = cL + e;
        effectsR[i] = cR + e;
    }
}

void LumraAudioProcessor::applyReverb (int numSamples) noexcept
{
    reverbBuffer.copyFrom (0, 0, effectsBuffer, 0, 0, numSamples);
    reverbBuffer.copyFrom (1, 0, effectsBuffer, 1, 0, numSamples);
    reverb.processStereo (reverbBuffer.getWritePointer (0), reverbBuffer.getWritePointer (1), numSamples);
}

void LumraAudioProcessor::mixAndMatchLevel (float* outputL, float* outputR, int numSamples) noexcept
{
    const auto& p = blockParameters;
    const auto c = levelCoefficient;

    const auto* input = inputBuffer.getReadPointer (0);
    const auto* effectsL = effectsBuffer.getReadPointer (0);
    const auto* effectsR = effectsBuffer.getReadPointer (1);
    const auto* reverbL = reverbBuffer.getReadPointer (0);
    const auto* reverbR = reverbBuffer.getReadPointer (1);
    const auto* voiceL = voiceBuffer.getReadPointer (0);
    const auto* voiceR = voiceBuffer.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto rL = effectsL[i] + (reverbL[i] - effectsL[i]) * p.reverb;
        const auto rR = effectsR[i] + (reverbR[i] - effectsR[i]) * p.reverb;
        const auto oL = voiceL[i] + (rL - voiceL[i]) * p.characterMix;
        const auto oR = voiceR[i] + (rR - voiceR[i]) * p.characterMix;

        inputPower = input[i] * input[i] * (1.0f - c) + inputPower * c;

        const auto m = (oL + oR) * 0.5f;
        outputPower = m * m * (1.0f - c) + outputPower * c;

        const auto a = std::sqrt (inputPower);
        const auto b = std::sqrt (outputPower);
        const auto gain = (b < 0.0001f || a < 0.0001f) ? 1.0f : juce::jlimit (0.25f, 4.0f, a / b);

        if (outputR != nullptr)
        {
            outputL[i] = gain * oL;
            outputR[i] = gain * oR;
        }
        else
        {
            outputL[i] = gain * m;
        }
    }
}

double LumraAudioProcessor::getTailLengthSeconds() const { return 2.0; }
bool LumraAudioProcessor::acceptsMidi() const { return false; }
bool LumraAudioProcessor::producesMidi() const { return false; }
bool LumraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* LumraAudioProcessor::createEditor() { return new LumraAudioProcessorEditor (*this); }
bool LumraAudioProcessor::hasEditor() const { return true; }

int LumraAudioProcessor::getNumPrograms() { return 1; }
int LumraAudioProcessor::getCurrentProgram() { return 0; }
void LumraAudioProcessor::setCurrentProgram (int) {}
const juce::String LumraAudioProcessor::getProgramName (int) { return {}; }
void LumraAudioProcessor::changeProgramName (int, const juce::String&) {}

void LumraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes values the parameter state's timer has not yet written into the tree.
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void LumraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = ParameterTreeInput::readStateBlock (data, sizeInBytes);

    // Only a root of the parameter state's own type is a state of this processor; that type never
    // changes, since loading a preset keeps it.
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType()))
        return;

    if (const auto tree = ParameterTreeInput::toParameterTree (*xml, parameters); tree.isValid())
        parameters.replaceState (tree);
}

bool LumraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new LumraAudioProcessor(); }
