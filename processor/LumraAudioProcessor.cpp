#include "LumraAudioProcessor.h"

#include "editor/LumraAudioProcessorEditor.h"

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

void LumraAudioProcessor::prepareToPlay (double newSampleRate, int) { sampleRate = newSampleRate; }

// Nothing is freed: the next prepareToPlay reuses every buffer.
void LumraAudioProcessor::releaseResources() {}

void LumraAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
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

void LumraAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void LumraAudioProcessor::setStateInformation (const void*, int) {}

bool LumraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new LumraAudioProcessor(); }
