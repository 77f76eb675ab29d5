/*
 * Declares a component with a caption label above a combo box, and an attachment that keeps the
 * box's selection in step with one choice parameter. Because the attachment is declared last, it
 * is destroyed first, while the box still exists.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A caption over a drop-down box bound to one choice parameter. */
class ChoiceControl : public juce::Component
{
public:
    ChoiceControl (juce::AudioProcessorValueTreeState& state,
                   const juce::String& parameterId,
                   const juce::String& captionText);
    ~ChoiceControl() override;

    void resized() override;

private:
    juce::Label label;
    juce::ComboBox box;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceControl)
};
