#include "LumraAudioProcessorEditor.h"

#include "processor/LumraAudioProcessor.h"

LumraAudioProcessorEditor::LumraAudioProcessorEditor (LumraAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
{
    setSize (1150, 259);
}

LumraAudioProcessorEditor::~LumraAudioProcessorEditor() = default;

void LumraAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff202020)); }
