#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A titled panel that owns a row of controls and lays them out side by side. */
class Section : public juce::Component
{
public:
    explicit Section (juce::String titleText);
    ~Section() override;

    /** Takes ownership of a newly created control and shows it after the ones added before. */
    void addControl (juce::Component* control);

    int getNumControls() const noexcept { return controls.size(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String title;
    juce::OwnedArray<juce::Component> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Section)
};
