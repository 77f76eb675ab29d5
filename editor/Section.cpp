/*
 * Draws a dark rounded panel with an upper-case title and lays out the controls it owns in one row
 * under that title. addControl keeps ownership of each control and shows it, and resized shares
 * the space under the title among the controls in the order they were added.
 */
#include "Section.h"

#include "CorvaleLookAndFeel.h"

Section::Section (juce::String titleText)
    : title (std::move (titleText))
{
}

Section::~Section() = default;

void Section::addControl (juce::Component* control)
{
    controls.add (control);
    addAndMakeVisible (control);
}

void Section::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff2a2a2a));
    g.fillRoundedRectangle (bounds, 6.0f);

    g.setColour (CorvaleLookAndFeel::outlineColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (juce::Colour (0xff8c8c8c));
    g.setFont (makeLegacyFont (11.0f, juce::Font::bold));

    const auto titleArea = getLocalBounds().reduced (10, 4).removeFromTop (16);
    g.drawText (title.toUpperCase(), titleArea.toFloat(), juce::Justification::centredLeft, true);
}

void Section::resized()
{
    auto area = getLocalBounds().reduced (10);
    // Removes 18 pixels to clear the 16-pixel title strip drawn in paint, so the controls start
    // just below it.
    area.removeFromTop (18);

    juce::FlexBox row;

    for (auto* control : controls)
        row.items.add (juce::FlexItem (*control).withFlex (1.0f, 1.0f, 0.0f).withMinWidth (92.0f));

    row.performLayout (area.toFloat());
}
