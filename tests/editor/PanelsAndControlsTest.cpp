/*
 * Tests the editor's building blocks one at a time against a real processor's parameter state.
 * KnobControl and ChoiceControl each hold a caption label at child 0 over a slider or a combo box
 * at child 1. Section owns its controls, lays them out in a row and paints a card with its title.
 * The helpers reach children by these fixed indices, so they depend on that order. The tests cover
 * caption text and font, binding in both directions, missing or mismatched parameters, geometry at
 * awkward sizes, and a section's ownership, layout and pixels.
 */
#include "EditorTestSupport.h"
#include "editor/ChoiceControl.h"
#include "editor/CorvaleLookAndFeel.h"
#include "editor/KnobControl.h"
#include "editor/Section.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
// Works for both control types, because each keeps its caption at child 0.
juce::Label& captionOf (juce::Component& control)
{
    return dynamic_cast<juce::Label&> (*control.getChildComponent (0));
}
juce::Slider& sliderOf (KnobControl& control) { return dynamic_cast<juce::Slider&> (*control.getChildComponent (1)); }
juce::ComboBox& boxOf (ChoiceControl& control)
{
    return dynamic_cast<juce::ComboBox&> (*control.getChildComponent (1));
}

class PanelsAndControls : public ::testing::Test
{
protected:
    LumraAudioProcessor processor;
    // processor is declared first, so it is constructed before this reference to its parameters is
    // bound.
    juce::AudioProcessorValueTreeState& state = processor.parameters;
};

juce::Image renderSection (Section& section)
{
    // Starts fully transparent, so pixels that no painting reaches, such as rounded corners, keep
    // alpha 0.
    juce::Image image (juce::Image::ARGB, section.getWidth(), section.getHeight(), true);
    juce::Graphics g (image);
    // Paints the section and all its children, as the section would appear on screen.
    section.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST_F (PanelsAndControls, CaptionsAreUpperCasedAndCentred)
{
    KnobControl knob (state, "lowOctave", "Low Oct");
    ChoiceControl choice (state, "key", "Key");
    // An ID with no matching parameter still gets its caption upper-cased.
    KnobControl unbound (state, "noSuchParameter", "Mix");

    EXPECT_EQ (captionOf (knob).getText(), "LOW OCT");
    EXPECT_EQ (captionOf (choice).getText(), "KEY");
    EXPECT_EQ (captionOf (unbound).getText(), "MIX");

    for (auto* control : { (juce::Component*) &knob, (juce::Component*) &choice })
    {
        auto& caption = captionOf (*control);
        EXPECT_EQ (caption.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 10.5f);
        EXPECT_FALSE (caption.getFont().isBold());
        EXPECT_TRUE (caption.isVisible());
    }
}

TEST_F (PanelsAndControls, KnobIsARotaryWithoutTextBoxTakingItsParameter)
{
    KnobControl knob (state, "timing", "Timing");
    auto& slider = sliderOf (knob);

    // A rotary slider dragged either horizontally or vertically, with no text box.
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);

    const auto rotary = slider.getRotaryParameters();
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, -2.6179938f);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.6179938f);
    EXPECT_TRUE (rotary.stopAtEnd);

    // Range, value and value texts all come from "timing" (0..30 ms, step 0.01, default 8).
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 30.0);
    EXPECT_NEAR (slider.getValue(), 8.0, 1e-6);
    // The end texts come from the parameter's own text conversion, with two decimals.
    EXPECT_EQ (slider.getTextFromValue (slider.getMinimum()), "0.00");
    EXPECT_EQ (slider.getTextFromValue (slider.getMaximum()), "30.00");
    // Double-clicking returns the knob to the parameter's default of 8.
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), 8.0, 1e-6);
}

TEST_F (PanelsAndControls, KnobAndParameterFollowEachOther)
{
    KnobControl knob (state, "tone", "Tone");
    auto& slider = sliderOf (knob);

    setPlainValue (processor, "tone", -0.5f);
    // A change made through the parameter reaches the slider without any message pumping.
    EXPECT_NEAR (slider.getValue(), -0.5, 1e-6);
    EXPECT_NEAR (slider.valueToProportionOfLength (slider.getValue()), 0.25, 1e-6);

    // The synchronous notification makes the attachment write the parameter before the read below.
    slider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (processor, "tone"), 0.75f);

    EXPECT_EQ (parametersDrivenBy (knob, processor), juce::StringArray ("tone"));
}

TEST_F (PanelsAndControls, ChoiceBoxListsTheChoicesAndFollowsTheParameter)
{
    ChoiceControl chord (state, "chord", "Chord");
    auto& box = boxOf (chord);

    const juce::StringArray choices { "Unison", "3rd Above", "5th Above", "Triad", "Octave Stack" };
    ASSERT_EQ (box.getNumItems(), choices.size());
    for (int i = 0; i < choices.size(); ++i)
    {
        EXPECT_EQ (box.getItemText (i), choices[i]);
        // Item IDs start at 1, so index i has ID i + 1.
        EXPECT_EQ (box.getItemId (i), i + 1);
    }

    EXPECT_EQ (box.getText(), "Triad") << "the default, shown from the start";
    EXPECT_EQ (box.getJustificationType(), juce::Justification::centred);

    // ID 2 is index 1, "3rd Above", which the attachment writes as plain value 1.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (processor, "chord"), 1.0f);

    // Plain value 4 is index 4, which is ID 5, "Octave Stack".
    setPlainValue (processor, "chord", 4.0f);
    EXPECT_EQ (box.getSelectedId(), 5);
    EXPECT_EQ (box.getText(), "Octave Stack");

    EXPECT_EQ (parametersDrivenBy (chord, processor), juce::StringArray ("chord"));
}

TEST_F (PanelsAndControls, UnboundControlsStillShowTheirCaption)
{
    KnobControl knob (state, "noSuchParameter", "Ghost");
    ChoiceControl choice (state, "noSuchParameter", "Ghost");
    // "width" exists but is a knob parameter, so no choices are filled in.
    ChoiceControl notAChoice (state, "width", "Width");

    EXPECT_EQ (captionOf (knob).getText(), "GHOST");
    EXPECT_EQ (captionOf (choice).getText(), "GHOST");
    EXPECT_EQ (boxOf (choice).getNumItems(), 0);
    EXPECT_EQ (boxOf (notAChoice).getNumItems(), 0);
    // An unbound knob moves no parameter, so the list comes back empty.
    EXPECT_TRUE (parametersDrivenBy (knob, processor).isEmpty());
}

TEST_F (PanelsAndControls, ControlGeometry)
{
    const struct
    {
        int width, height;
        // Expected bounds of the caption, the knob and the box for a control of the given size.
        juce::Rectangle<int> caption, knob, box;
    } cases[] = {
        { 98, 190, { 0, 0, 98, 16 }, { 0, 16, 98, 174 }, { 3, 91, 92, 24 } },
        { 92, 190, { 0, 0, 92, 16 }, { 0, 16, 92, 174 }, { 3, 91, 86, 24 } },
        // Too low for the box: it stays 24 high and reaches past the bottom edge.
        { 98, 30, { 0, 0, 98, 16 }, { 0, 16, 98, 14 }, { 3, 11, 92, 24 } },
        // Lower than the caption: the caption takes it all.
        { 98, 10, { 0, 0, 98, 10 }, { 0, 10, 98, 0 }, { 3, -2, 92, 24 } },
        // Narrower than the box's insets: a box of width 0.
        { 4, 190, { 0, 0, 4, 16 }, { 0, 16, 4, 174 }, { 3, 91, 0, 24 } },
    };

    // Both controls are resized once per case, and each setSize lays out their children again.
    KnobControl knob (state, "width", "Width");
    ChoiceControl choice (state, "key", "Key");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.width << " x " << c.height);
        knob.setSize (c.width, c.height);
        choice.setSize (c.width, c.height);

        EXPECT_EQ (captionOf (knob).getBounds(), c.caption);
        EXPECT_EQ (sliderOf (knob).getBounds(), c.knob);
        EXPECT_EQ (captionOf (choice).getBounds(), c.caption);
        EXPECT_EQ (boxOf (choice).getBounds(), c.box);
    }
}

TEST_F (PanelsAndControls, SectionOwnsItsControlsAndLaysThemOutInARow)
{
    Section section ("Harmony");
    // SafePointer becomes null if the control is deleted, so the end of the test can tell whether
    // the section still holds it.
    juce::Component::SafePointer<juce::Component> first = new KnobControl (state, "width", "Width");
    // The section takes a raw pointer from new and owns it from here on.
    section.addControl (first);
    for (int i = 0; i < 3; ++i)
        section.addControl (new KnobControl (state, "width", "Width"));

    ASSERT_EQ (section.getNumControls(), 4);
    // The controls are the section's only children, so child i is control i.
    ASSERT_EQ (section.getNumChildComponents(), 4);
    EXPECT_EQ (section.getChildComponent (0), first.getComponent());

    // Row (10, 28, 376, 190): four controls of 94.
    section.setSize (396, 228);
    const int xs[] = { 10, 104, 198, 292 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (section.getChildComponent (i)->isVisible());
        EXPECT_EQ (section.getChildComponent (i)->getBounds(), juce::Rectangle<int> (xs[i], 28, 94, 190)) << i;
    }

    // Five controls in a row of 468 share 93.6 each, cut to whole units at both edges.
    section.addControl (new KnobControl (state, "width", "Width"));
    // 488 − 20 = 468 and 468 / 5 = 93.6 per control.
    section.setSize (488, 228);
    const int lefts[] = { 10, 103, 197, 290, 384, 478 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (section.getChildComponent (i)->getBounds(),
                   juce::Rectangle<int>::leftTopRightBottom (lefts[i], 28, lefts[i + 1], 218))
            << i;

    // Too narrow for the minimum widths: the row overflows instead of squeezing below 92.
    section.setSize (300, 228);
    EXPECT_EQ (section.getChildComponent (0)->getWidth(), 92);

    // Resizing and adding controls never deleted the first one.
    EXPECT_NE (first.getComponent(), nullptr);
}

TEST_F (PanelsAndControls, SectionDeletesItsControls)
{
    // Created outside the section's scope so the pointer outlives it.
    juce::Component::SafePointer<juce::Component> control = new ChoiceControl (state, "key", "Key");
    {
        Section section ("Voices");
        section.addControl (control);
    }
    // The section deleted the control when it went out of scope, so the SafePointer now reads
    // null.
    EXPECT_EQ (control.getComponent(), nullptr);
}

TEST_F (PanelsAndControls, SectionPaintsCardOutlineAndUpperCaseTitle)
{
    CorvaleLookAndFeel lookAndFeel;
    Section section ("Character");
    // The look-and-feel supplies the card, outline and title colours. It is detached at the end,
    // before the local lookAndFeel is destroyed.
    section.setLookAndFeel (&lookAndFeel);
    section.setSize (396, 228);

    const auto image = renderSection (section);

    // Card 0xff2a2a2a with a 1-unit outline 0xff3c3c3c on every straight edge, corners rounded by 6.
    EXPECT_EQ (image.getPixelAt (200, 120), juce::Colour (0xff2a2a2a));
    // One unit inside the left edge is already card colour, so the outline is only one unit wide.
    EXPECT_EQ (image.getPixelAt (1, 120), juce::Colour (0xff2a2a2a));
    for (const auto& p : { juce::Point<int> (0, 120), { 395, 120 }, { 200, 0 }, { 200, 227 } })
        EXPECT_TRUE (isNear (image.getPixelAt (p.x, p.y), juce::Colour (0xff3c3c3c), 3)) << p.toString();
    // Radius-6 corners leave the outermost corner pixels unpainted.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (395, 227).getAlpha(), 0);

    // The title, compared with the same text drawn the same way into (10, 4, 376, 16).
    juce::Image expected (juce::Image::ARGB, 396, 228, true);
    {
        juce::Graphics g (expected);
        g.setColour (juce::Colour (0xff2a2a2a));
        g.fillAll();
        g.setColour (juce::Colour (0xff8c8c8c));
        g.setFont (makeLegacyFont (11.0f, juce::Font::bold));
        g.drawText (
            "CHARACTER", juce::Rectangle<float> (10.0f, 4.0f, 376.0f, 16.0f), juce::Justification::centredLeft, true);
    }

    int differing = 0, textPixels = 0;
    // Scans the title box (10, 4, 376, 16) with one extra unit on each side.
    for (int y = 3; y < 21; ++y)
        for (int x = 9; x < 387; ++x)
        {
            differing += image.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            textPixels += expected.getPixelAt (x, y) != juce::Colour (0xff2a2a2a) ? 1 : 0;
        }

    // Checks that the reference really contains text, so zero differences can't come from
    // comparing two blank bands.
    EXPECT_GT (textPixels, 50);
    // Pixel-exact agreement: any change in font, colour, position or justification shows up here.
    EXPECT_EQ (differing, 0);

    // Cleared so the section no longer points at the look-and-feel when the locals are destroyed.
    section.setLookAndFeel (nullptr);
}
