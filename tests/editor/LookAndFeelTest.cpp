#include "EditorTestSupport.h"
#include "editor/CorvaleLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTestSupport::isNear;

namespace
{
const juce::Colour accent { 0xff4ac9c0 };
const juce::Colour track { 0xff474747 };
const juce::Colour outline { 0xff3c3c3c };
const juce::Colour dimText { 0xff8c8c8c };
const juce::Colour knobBody { 0xff1a1a1a };

constexpr float startAngle = -2.6179938f;
constexpr float endAngle = 2.6179938f;

juce::Image blankImage (int width, int height) { return juce::Image (juce::Image::ARGB, width, height, true); }

// Sees rgb through partial coverage: a transparent picture stores premultiplied pixels, and
// getPixelAt gives them back unpremultiplied.
bool hasRgbNear (juce::Colour pixel, juce::Colour expected, int tolerance = 3)
{
    return pixel.getAlpha() > 0 && isNear (pixel.withAlpha ((juce::uint8) 255), expected, tolerance);
}

int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++count;
    return count;
}

class RotaryKnobDrawing : public ::testing::Test
{
protected:
    RotaryKnobDrawing()
    {
        slider.setRange (0.0, 1.0);
        slider.textFromValueFunction = [this] (double value) { return value < 0.5 ? minText : maxText; };
    }

    juce::Image render (int width, int height, float position)
    {
        auto image = blankImage (juce::jmax (width, 1), juce::jmax (height, 1));
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, width, height, position, startAngle, endAngle, slider);
        return image;
    }

    CorvaleLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::String minText { "MIN" }, maxText { "MAX" };
};
} // namespace

TEST (CorvaleLookAndFeel, OverridesTheTwentyOneColourIdsAndKeepsTheRest)
{
    const CorvaleLookAndFeel lookAndFeel;

    const struct
    {
        int id;
        juce::uint32 argb;
    } table[] = {
        { 0x1001311, 0xff4ac9c0 }, { 0x1001312, 0xff474747 }, { 0x1001400, 0xffdcdcdc }, { 0x1001500, 0x00000000 },
        { 0x1001700, 0x00000000 }, { 0x1000281, 0xff8c8c8c }, { 0x1000b00, 0xff3c3c3c }, { 0x1000a00, 0xffdcdcdc },
        { 0x1000c00, 0xff3c3c3c }, { 0x1000e00, 0xff8c8c8c }, { 0x1000700, 0xff2a2a2a }, { 0x1000600, 0xffdcdcdc },
        { 0x1000900, 0xff4ac9c0 }, { 0x1000800, 0xff000000 }, { 0x1000100, 0xff3c3c3c }, { 0x1000102, 0xffdcdcdc },
        { 0x1000200, 0xff2a2a2a }, { 0x1000201, 0xffdcdcdc }, { 0x1000205, 0xff3c3c3c }, { 0x1001800, 0xff2a2a2a },
        { 0x1001810, 0xffdcdcdc },
    };

    // The ids as JUCE names them, so a renumbering in JUCE shows up here and not as wrong colours.
    EXPECT_EQ (juce::Slider::rotarySliderFillColourId, 0x1001311);
    EXPECT_EQ (juce::Label::textColourId, 0x1000281);
    EXPECT_EQ (juce::AlertWindow::textColourId, 0x1001810);

    for (const auto& entry : table)
        EXPECT_EQ (lookAndFeel.findColour (entry.id).getARGB(), entry.argb) << std::hex << "colour id 0x" << entry.id;

    const juce::LookAndFeel_V4 base;
    for (const auto id : { (int) juce::ResizableWindow::backgroundColourId,
                           (int) juce::TextButton::buttonOnColourId,
                           (int) juce::Slider::thumbColourId,
                           (int) juce::ComboBox::focusedOutlineColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << std::hex << "colour id 0x" << id;
}

TEST (CorvaleLookAndFeel, ButtonBackgroundIsAFlatRoundedFillChosenByPressAndHover)
{
    CorvaleLookAndFeel lookAndFeel;
    juce::TextButton button ("Save");
    button.setSize (60, 24);

    const struct
    {
        bool highlighted, down, toggledOn, enabled;
        juce::uint32 passedColour;
        juce::Colour expected;
    } cases[] = {
        { false, false, false, true, 0xff3c3c3c, outline }, { true, false, false, true, 0xff3c3c3c, track },
        { false, true, false, true, 0xff3c3c3c, accent },   { true, true, false, true, 0xff3c3c3c, accent },
        { false, false, true, true, 0xffff0000, outline },  { true, false, false, false, 0xff00ff00, track },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "highlighted " << c.highlighted << ", down " << c.down << ", toggled "
                                           << c.toggledOn << ", enabled " << c.enabled);
        button.setToggleState (c.toggledOn, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        auto image = blankImage (60, 24);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, juce::Colour (c.passedColour), c.highlighted, c.down);
        }

        // Full colour right up to every straight edge (no border, no inset) ...
        for (const auto& p : { juce::Point<int> (30, 12), { 0, 12 }, { 59, 12 }, { 30, 0 }, { 30, 23 } })
            EXPECT_TRUE (isNear (image.getPixelAt (p.x, p.y), c.expected, 3)) << p.toString();

        // ... and corners rounded by 3: the corner pixel itself is mostly left out.
        for (const auto& p : { juce::Point<int> (0, 0), { 59, 0 }, { 0, 23 }, { 59, 23 } })
            EXPECT_LT (image.getPixelAt (p.x, p.y).getAlpha(), 128) << p.toString();

        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 255);
    }
}

// Area (0, 0, 92, 174): centre (46, 87), r 30, line width 5.4, arc radius 27.3 (stroke 24.6 to 30),
// knob radius 21.6, pointer from 7.97 to 17.712 out and 3.456 wide, ticks from 32 to 36.5 or 34.5.
TEST_F (RotaryKnobDrawing, WorkedExampleAtHalfTravel)
{
    const auto image = render (92, 174, 0.5f);

    // Value arc from the start (−150°) to the top, the bare track beyond it.
    EXPECT_EQ (image.getPixelAt (18, 86), accent) << "arc at 9 o'clock, radius 27.5";
    EXPECT_EQ (image.getPixelAt (73, 86), track) << "track at 3 o'clock";
    EXPECT_EQ (image.getPixelAt (32, 110), accent) << "arc where it starts, -150°";
    EXPECT_EQ (image.getPixelAt (59, 110), track) << "track where it ends, +150°";

    // The 3-unit gap between body and arcs, and nothing outside the track.
    EXPECT_EQ (image.getPixelAt (69, 86).getAlpha(), 0) << "radius 23.5";
    EXPECT_EQ (image.getPixelAt (77, 86).getAlpha(), 0) << "radius 31.5";

    // Body around the centre; the pointer straight up, from about 8 to 17.7 above the centre.
    EXPECT_EQ (image.getPixelAt (46, 87), knobBody);
    EXPECT_EQ (image.getPixelAt (56, 97), knobBody);
    EXPECT_EQ (image.getPixelAt (46, 81), knobBody) << "5.5 above the centre, inside the pointer's inner end";
    EXPECT_EQ (image.getPixelAt (45, 74), accent);
    EXPECT_EQ (image.getPixelAt (46, 74), accent);
    EXPECT_EQ (image.getPixelAt (46, 71), accent);
    EXPECT_EQ (image.getPixelAt (46, 67), knobBody) << "19.5 above the centre, beyond the pointer's tip";
    EXPECT_EQ (image.getPixelAt (42, 74), knobBody) << "beside the pointer";

    // The major tick at the top runs from radius 32 to 36.5 (y 55 to 50.5), 1.3 thick around x 46.
    EXPECT_TRUE (hasRgbNear (image.getPixelAt (46, 52), dimText));
    EXPECT_TRUE (hasRgbNear (image.getPixelAt (45, 54), dimText));
    EXPECT_EQ (image.getPixelAt (46, 49).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (46, 56).getAlpha(), 0);

    // The minor tick at 3 o'clock runs from x 78 to 80.5, in the track colour, 1.0 thick around y 87.
    EXPECT_TRUE (hasRgbNear (image.getPixelAt (79, 87), track));
    EXPECT_TRUE (hasRgbNear (image.getPixelAt (79, 86), track));
    EXPECT_EQ (image.getPixelAt (81, 87).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (79, 88).getAlpha(), 0);
}

TEST_F (RotaryKnobDrawing, PointerFollowsThePosition)
{
    // At the start the pointer leans 150° anticlockwise: 12 units out it is at (40, 97.4).
    const auto atStart = render (92, 174, 0.0f);
    EXPECT_EQ (atStart.getPixelAt (40, 97), accent);
    EXPECT_EQ (atStart.getPixelAt (46, 74), knobBody);

    // At the end it leans 150° clockwise, the mirror image.
    const auto atEnd = render (92, 174, 1.0f);
    EXPECT_EQ (atEnd.getPixelAt (51, 97), accent);
    EXPECT_EQ (atEnd.getPixelAt (40, 97), knobBody);
    EXPECT_EQ (atEnd.getPixelAt (73, 86), accent) << "the value arc covers the whole track";
    EXPECT_EQ (atEnd.getPixelAt (59, 110), accent);
}

TEST_F (RotaryKnobDrawing, ValueArcAppearsOnlyAboveTheThreshold)
{
    // The round cap of even the shortest value arc covers the track where it starts.
    const struct
    {
        float position;
        bool arcDrawn;
    } cases[] = { { 0.0f, false }, { 0.001f, false }, { 0.0011f, true }, { 0.002f, true }, { 0.25f, true } };

    for (const auto& c : cases)
    {
        const auto image = render (92, 174, c.position);
        EXPECT_EQ (image.getPixelAt (32, 110), c.arcDrawn ? accent : track) << "position " << c.position;
    }
}

TEST_F (RotaryKnobDrawing, EndTextsSitInTheirBoxesBesideTheTravelEnds)
{
    // The texts alone: the same knob drawn with and without them.
    const auto withTexts = render (92, 174, 0.5f);
    minText = maxText = {};
    const auto withoutTexts = render (92, 174, 0.5f);

    juce::Rectangle<int> minBounds, maxBounds;
    for (int y = 0; y < 174; ++y)
        for (int x = 0; x < 92; ++x)
            if (withTexts.getPixelAt (x, y) != withoutTexts.getPixelAt (x, y) &&
                withTexts.getPixelAt (x, y).getAlpha() > 96)
            {
                auto& bounds = x < 46 ? minBounds : maxBounds;
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));
            }

    // Boxes (8.97, 113.96, 36, 12) and (47.03, 113.96, 36, 12), give or take the pixel grid.
    const auto minBox = juce::Rectangle<float> (8.97f, 113.96f, 36.0f, 12.0f).expanded (1.0f);
    const auto maxBox = juce::Rectangle<float> (47.03f, 113.96f, 36.0f, 12.0f).expanded (1.0f);

    ASSERT_FALSE (minBounds.isEmpty());
    ASSERT_FALSE (maxBounds.isEmpty());
    EXPECT_TRUE (minBox.contains (minBounds.toFloat())) << minBounds.toString();
    EXPECT_TRUE (maxBox.contains (maxBounds.toFloat())) << maxBounds.toString();
    EXPECT_NEAR (minBounds.toFloat().getCentreX(), 26.97f, 1.5f);
    EXPECT_NEAR (maxBounds.toFloat().getCentreX(), 65.03f, 1.5f);
    EXPECT_NEAR (minBounds.toFloat().getCentreY(), 119.96f, 3.0f);

    for (int y = 0; y < 174; ++y)
        for (int x = 0; x < 92; ++x)
        {
            if (withTexts.getPixelAt (x, y) != withoutTexts.getPixelAt (x, y) &&
                withTexts.getPixelAt (x, y).getAlpha() > 96)
            {
                EXPECT_TRUE (hasRgbNear (withTexts.getPixelAt (x, y), dimText, 4)) << x << ", " << y;
            }
        }
}

TEST_F (RotaryKnobDrawing, LongEndTextsAreShortenedToTheirBox)
{
    minText = "a very long minimum text";
    const auto image = render (92, 174, 0.5f);
    minText = {};
    const auto without = render (92, 174, 0.5f);

    for (int y = 100; y < 174; ++y)
        for (int x = 0; x < 92; ++x)
        {
            if (image.getPixelAt (x, y) != without.getPixelAt (x, y))
            {
                EXPECT_TRUE (juce::Rectangle<int> (8, 113, 38, 14).contains (x, y)) << x << ", " << y;
            }
        }
}

TEST_F (RotaryKnobDrawing, AreasTooSmallForABodyDrawNoBodyAndNoPointer)
{
    // Smaller side 42 or less leaves no room for a body (knob radius ≤ 0).
    const struct
    {
        int width, height;
        bool bodyDrawn;
    } cases[] = { { 0, 0, false },    { 20, 20, false },  { 34, 34, false }, { 40, 40, false },
                  { 42, 200, false }, { 200, 42, false }, { 100, 100, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.width << " x " << c.height);
        const auto image = render (c.width, c.height, 0.0f);

        const auto bodyPixels = countPixels (image, [] (juce::Colour p) { return hasRgbNear (p, knobBody, 6); });
        const auto accentPixels = countPixels (image, [] (juce::Colour p) { return hasRgbNear (p, accent, 24); });

        EXPECT_EQ (bodyPixels > 0, c.bodyDrawn);
        EXPECT_EQ (accentPixels > 0, c.bodyDrawn) << "the pointer is the only accent at position 0";
    }
}
