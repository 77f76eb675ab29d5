/*
 * Gives the editor its colour scheme and draws two things itself: flat buttons and rotary knobs.
 * The constructor maps the file's greys and the class's accent, track and outline colours onto
 * JUCE colour IDs. `drawButtonBackground` picks one of three colours from the button's state.
 * `drawRotarySlider` draws the knob within a 16-pixel margin in this order: a track arc, a value
 * arc, a body with a pointer, eleven ticks, and finally the minimum and maximum values at the two
 * ends.
 */
#include "CorvaleLookAndFeel.h"

namespace
{
const juce::Colour brightTextColour { 0xffdcdcdc };
const juce::Colour dimTextColour { 0xff8c8c8c };
const juce::Colour panelSurfaceColour { 0xff2a2a2a };
const juce::Colour knobBodyColour { 0xff1a1a1a };
} // namespace

CorvaleLookAndFeel::CorvaleLookAndFeel()
{
    setColour (juce::Slider::rotarySliderFillColourId, accentColour);
    setColour (juce::Slider::rotarySliderOutlineColourId, trackColour);
    setColour (juce::Slider::textBoxTextColourId, brightTextColour);
    // A fully transparent colour hides the slider's text box fill and outline.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, dimTextColour);
    setColour (juce::ComboBox::backgroundColourId, outlineColour);
    setColour (juce::ComboBox::textColourId, brightTextColour);
    setColour (juce::ComboBox::outlineColourId, outlineColour);
    setColour (juce::ComboBox::arrowColourId, dimTextColour);
    setColour (juce::PopupMenu::backgroundColourId, panelSurfaceColour);
    setColour (juce::PopupMenu::textColourId, brightTextColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000));
    setColour (juce::TextButton::buttonColourId, outlineColour);
    setColour (juce::TextButton::textColourOffId, brightTextColour);
    setColour (juce::TextEditor::backgroundColourId, panelSurfaceColour);
    setColour (juce::TextEditor::textColourId, brightTextColour);
    setColour (juce::TextEditor::outlineColourId, outlineColour);
    setColour (juce::AlertWindow::backgroundColourId, panelSurfaceColour);
    setColour (juce::AlertWindow::textColourId, brightTextColour);
}

CorvaleLookAndFeel::~CorvaleLookAndFeel() = default;

// The colour passed in by the caller is ignored; the fill depends only on whether the button is
// pressed or hovered.
void CorvaleLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    // Pressed wins over hover, so a click under the mouse still flashes the accent.
    const auto colour = shouldDrawButtonAsDown          ? accentColour
                        : shouldDrawButtonAsHighlighted ? trackColour
                                                        : outlineColour;
    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 3.0f);
}

void CorvaleLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPos,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // The 16-pixel margin on every side leaves room for the ticks and end labels. Clamping at zero
    // stops tiny controls from getting negative sizes.
    const auto left = (float) x + 16.0f;
    const auto top = (float) y + 16.0f;
    const auto boxWidth = juce::jmax ((float) width - 32.0f, 0.0f);
    const auto boxHeight = juce::jmax ((float) height - 32.0f, 0.0f);

    // The knob is a circle centred in the box. For example, a 100×140 area gives boxes of 68×108,
    // a radius of 34, and a centre at (x+50, y+70).
    const auto size = juce::jmin (boxWidth, boxHeight);
    const auto radius = size * 0.5f;
    const auto centreX = left + (boxWidth - size) * 0.5f + radius;
    const auto centreY = top + (boxHeight - size) * 0.5f + radius;

    // The stroke is at least 2 px wide. Pulling the arc in by half the stroke keeps its outer edge
    // on the radius: with a radius of 34, the line is 6.12 wide and the arc radius is 30.94.
    const auto lineWidth = juce::jmax (radius * 0.18f, 2.0f);
    const auto arcRadius = radius - lineWidth * 0.5f;
    const auto valueAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // The point is placed straight above the centre and then rotated about it, so angle 0 is
    // twelve o'clock, the same convention as the slider's angles.
    const auto pointOnRay = [centreX, centreY] (float angle, float distance)
    {
        return juce::Point<float> (centreX, centreY - distance)
            .transformedBy (juce::AffineTransform::rotation (angle, centreX, centreY));
    };

    const juce::PathStrokeType arcStroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    g.strokePath (track, arcStroke);

    // When the slider is at its minimum, or within 0.001 of it, only the grey track is drawn.
    if (sliderPos > 0.001f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centreX, centreY, arcRadius, arcRadius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour (accentColour);
        g.strokePath (valueArc, arcStroke);
    }

    // The body stops 3 px inside the arc's inner edge. A radius of 34 with a line of 6.12 gives a
    // knob radius of 24.88.
    const auto knobRadius = radius - lineWidth - 3.0f;

    // A knob squeezed into a tiny area has no room for a body: an ellipse or bar built from a
    // negative radius would come out mirrored instead of vanishing, so draw neither.
    if (knobRadius > 0.0f)
    {
        g.setColour (knobBodyColour);
        g.fillEllipse (centreX - knobRadius, centreY - knobRadius, knobRadius * 2.0f, knobRadius * 2.0f);

        const auto pointerWidth = juce::jmax (knobRadius * 0.16f, 1.5f);
        const auto pointerLength = knobRadius * 0.82f;

        juce::Path pointer;
        // The pointer is built around the origin, pointing up, and runs from 82% of the knob
        // radius in to about 37%. With a knob radius of 24.88, that is 20.4 down to 9.2.
        pointer.addRoundedRectangle (-pointerWidth * 0.5f,
                                     -pointerLength,
                                     pointerWidth,
                                     pointerLength * 0.55f,
                                     pointerWidth * 0.5f,
                                     pointerWidth * 0.5f,
                                     true,
                                     true,
                                     true,
                                     true);
        g.setColour (accentColour);
        // The rotation is applied about the origin before the translation to the centre; the
        // reverse order would swing the pointer around the wrong point.
        g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (centreX, centreY));
    }

    // Eleven ticks are spaced at tenths of the sweep. The ticks at 0, 5 and 10 (start, middle and
    // end) are longer, thicker and drawn in the brighter dim-text colour.
    for (int i = 0; i <= 10; ++i)
    {
        const auto angle = rotaryStartAngle + ((float) i / 10.0f) * (rotaryEndAngle - rotaryStartAngle);
        const auto isMajor = (i % 5) == 0;

        g.setColour (isMajor ? dimTextColour : trackColour);
        g.drawLine (
            juce::Line<float> (pointOnRay (angle, radius + 2.0f), pointOnRay (angle, radius + (isMajor ? 6.5f : 4.5f))),
            isMajor ? 1.3f : 1.0f);
    }

    g.setColour (dimTextColour);
    g.setFont (makeLegacyFont (9.0f, juce::Font::plain));

    // Each label goes in a 36×12 box centred 8.06 px beyond the radius along that angle's ray, and
    // is shortened with an ellipsis if it does not fit.
    const auto drawEndText = [&] (float angle, double value)
    {
        const auto p = pointOnRay (angle, radius + 8.06f);
        g.drawText (slider.getTextFromValue (value),
                    juce::Rectangle<float> (p.x - 18.0f, p.y - 6.0f, 36.0f, 12.0f),
                    juce::Justification::centred,
                    true);
    };

    // The end values use the slider's own value-to-text conversion, so they match its formatting.
    drawEndText (rotaryStartAngle, slider.getMinimum());
    drawEndText (rotaryEndAngle, slider.getMaximum());
}
