#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
const juce::Colour background { 0xff202020 };
const juce::Colour panelFill { 0xff2a2a2a };
const juce::Colour accent { 0xff4ac9c0 };
const juce::Colour track { 0xff474747 };

// Design units (1420 x 320) to editor pixels (1150 x 259).
constexpr float sx = 1150.0f / 1420.0f;
constexpr float sy = 259.0f / 320.0f;

juce::Point<int> pixelAt (float designX, float designY) { return { (int) (designX * sx), (int) (designY * sy) }; }

// The harmony panel's "Mix" knob: panel at (16, 76), fourth control at x 292 + 16, its slider
// 94 x 174 at y 76 + 28 + 16. The knob inside: size 62, r 31, centre (355, 207), line width 5.58,
// arc radius 28.21.
constexpr float knobCentreX = 355.0f, knobCentreY = 207.0f, knobArcRadius = 28.21f;

juce::Point<int> onKnobArc (float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return pixelAt (knobCentreX + knobArcRadius * std::sin (a), knobCentreY - knobArcRadius * std::cos (a));
}

class EditorPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearPresetFolder();
        window = std::make_unique<OpenEditor>();
    }

    juce::Image render() const
    {
        return window->editor->createComponentSnapshot (window->editor->getLocalBounds(), true, 1.0f);
    }

    std::unique_ptr<OpenEditor> window;
};
} // namespace

TEST_F (EditorPictures, BackgroundPanelsAndTitle)
{
    const auto image = render();
    ASSERT_EQ (image.getWidth(), 1150);
    ASSERT_EQ (image.getHeight(), 259);

    // Kept for people to look at.
    const auto artefacts = juce::File (LUMRA_ARTEFACTS_DIR);
    artefacts.createDirectory();
    const auto png = artefacts.getChildFile ("editor.png");
    png.deleteFile();
    {
        juce::FileOutputStream out (png);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Window background: the margins, the empty middle of the header, the gaps between panels.
    for (const auto& design : { juce::Point<float> (8.0f, 160.0f),
                                { 770.0f, 40.0f },
                                { 416.0f, 190.0f },
                                { 912.0f, 190.0f },
                                { 700.0f, 312.0f },
                                { 1412.0f, 10.0f } })
    {
        const auto p = pixelAt (design.x, design.y);
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background) << "design " << design.toString();
    }

    // Panel surface: right of each panel's title, and the strip below the controls.
    for (const auto& design : { juce::Point<float> (380.0f, 88.0f),
                                { 880.0f, 88.0f },
                                { 1380.0f, 88.0f },
                                { 200.0f, 299.0f },
                                { 660.0f, 299.0f },
                                { 1160.0f, 299.0f } })
    {
        const auto p = pixelAt (design.x, design.y);
        EXPECT_EQ (image.getPixelAt (p.x, p.y), panelFill) << "design " << design.toString();
    }

    // The title "XJ LUMRA" in the accent colour, inside its label at (16, 16, 160, 48).
    int titlePixels = 0, accentOutsideTitle = 0;
    const auto titleArea = juce::Rectangle<int> (pixelAt (16.0f, 16.0f), pixelAt (176.0f, 64.0f));
    const auto headerArea = juce::Rectangle<int> (pixelAt (0.0f, 0.0f), pixelAt (1420.0f, 70.0f));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (isNear (image.getPixelAt (x, y), accent, 8))
            {
                if (titleArea.contains (x, y))
                    ++titlePixels;
                else if (headerArea.contains (x, y))
                    ++accentOutsideTitle;
            }

    EXPECT_GT (titlePixels, 100);
    EXPECT_EQ (accentOutsideTitle, 0) << "the subtitle and preset bar are not teal";
}

TEST_F (EditorPictures, KnobValueArcShowsOnlyAboveTheThreshold)
{
    // harmonyMix runs 0..1, so its value is the knob's position. Where the arc starts (−150°)
    // the value arc's round cap shows for any position above 0.001; at 9 o'clock only from
    // position 1/5 on.
    const struct
    {
        float value;
        bool arcAtStart, arcAtNineOClock;
    } cases[] = { { 0.0f, false, false }, { 0.001f, false, false }, { 0.002f, true, false }, { 0.5f, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "harmonyMix " << c.value);
        setPlainValue (window->processor, "harmonyMix", c.value);
        const auto image = render();

        const auto start = onKnobArc (-150.0f);
        const auto nine = onKnobArc (-90.0f);
        const auto three = onKnobArc (90.0f);
        EXPECT_TRUE (isNear (image.getPixelAt (start.x, start.y), c.arcAtStart ? accent : track, 6));
        EXPECT_TRUE (isNear (image.getPixelAt (nine.x, nine.y), c.arcAtNineOClock ? accent : track, 6));
        EXPECT_TRUE (isNear (image.getPixelAt (three.x, three.y), track, 6));
    }
}
