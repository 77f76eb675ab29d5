/*
 * Declares a component with a caption label above a rotary slider, and an attachment that binds
 * the slider to one parameter. The attachment is declared last, so it is destroyed first, before
 * the slider.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A caption over a rotary knob bound to one parameter. */
class KnobControl : public juce::Component
{
public:
    KnobControl (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterId,
                 const juce::String& captionText);
    ~KnobControl() override;

    void resized() override;

private:
    juce::Label label;
    juce::Slider slider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobControl)
};
