#include "ChoiceControl.h"

#include "CorvaleLookAndFeel.h"

ChoiceControl::ChoiceControl (juce::AudioProcessorValueTreeState& state,
                              const juce::String& parameterId,
                              const juce::String& captionText)
{
    setUpCaption (label, captionText);
    addAndMakeVisible (label);

    box.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (box);

    // The attachment selects items by the parameter's choice index, so the items must be the
    // parameter's choices, in its order, before it is made.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
        box.addItemList (choice->choices, 1);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, box);
}

ChoiceControl::~ChoiceControl() = default;

void ChoiceControl::resized()
{
    auto bounds = getLocalBounds();
    label.setBounds (bounds.removeFromTop (16));
    box.setBounds (bounds.withSizeKeepingCentre (bounds.getWidth() - 6, 24));
}
