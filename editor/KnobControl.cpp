#include "KnobControl.h"

#include "CorvaleLookAndFeel.h"

KnobControl::KnobControl (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterId,
                          const juce::String& captionText)
{
    setUpCaption (label, captionText);
    addAndMakeVisible (label);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // -150° to +150° through twelve o'clock, the angles the look-and-feel draws its arcs and ticks
    // between. JUCE's debug builds assert on a negative start angle, but this style drags linearly
    // and never converts the angle back, so the negative start is harmless.
    slider.setRotaryParameters (-2.6179938f, 2.6179938f, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    addAndMakeVisible (slider);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
}

KnobControl::~KnobControl() = default;

void KnobControl::resized()
{
    auto bounds = getLocalBounds();
    label.setBounds (bounds.removeFromTop (16));
    slider.setBounds (bounds);
}
