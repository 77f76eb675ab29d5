#include "ScreenshotCheck.h"

namespace ScreenshotCheck
{
namespace
{
const juce::Colour background (0xff202020);
const juce::Colour accent (0xff4ac9c0);

constexpr int editorWidth = 1150;
constexpr int editorHeight = 259;

// The title label's box in the 1420 x 320 design area, which the editor draws scaled to its size.
const juce::Rectangle<float> titleDesignBox (16.0f, 16.0f, 160.0f, 48.0f);

// Anti-aliased glyph edges blend into the background; the strokes of a bold title are several
// pixels wide, so their cores carry the text colour itself. A few hundred such pixels are
// expected; a few dozen rule out a stray pixel of a similar colour.
constexpr int channelTolerance = 12;
constexpr int minimumTitlePixels = 40;

bool isClose (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= channelTolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= channelTolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= channelTolerance;
}
} // namespace

bool check (const juce::File& screenshot, juce::StringArray& report)
{
    const auto image = juce::ImageFileFormat::loadFrom (screenshot);
    if (!image.isValid())
    {
        report.add ("FAIL: cannot read the screenshot " + screenshot.getFullPathName());
        return false;
    }

    report.add ("window: " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()));

    // The editor fills itself with its background colour, which shows around and between
    // everything it holds; nothing of JUCE's window uses that colour.
    juce::Rectangle<int> editor;
    int backgroundPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y).withAlpha ((juce::uint8) 0xff) == background)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                editor = backgroundPixels++ == 0 ? pixel : editor.getUnion (pixel);
            }
        }
    }

    if (backgroundPixels == 0)
    {
        report.add ("FAIL: no pixel of the editor's background colour 0xff202020");
        return false;
    }

    report.add ("editor: background 0xff202020 spans " + editor.toString() + " (" + juce::String (backgroundPixels) +
                " pixels)");

    auto ok = true;
    if (editor.getWidth() != editorWidth || editor.getHeight() != editorHeight)
    {
        report.add ("FAIL: the editor is " + juce::String (editor.getWidth()) + " x " +
                    juce::String (editor.getHeight()) + ", not " + juce::String (editorWidth) + " x " +
                    juce::String (editorHeight));
        ok = false;
    }

    // The four corners are background: the editor's own fill, not some larger area that
    // happens to contain background pixels at its extremes.
    for (const auto corner : { editor.getTopLeft(),
                               editor.getTopRight().translated (-1, 0),
                               editor.getBottomLeft().translated (0, -1),
                               editor.getBottomRight().translated (-1, -1) })
    {
        if (image.getPixelAt (corner.x, corner.y).withAlpha ((juce::uint8) 0xff) != background)
        {
            report.add ("FAIL: the editor's corner " + corner.toString() + " is not background");
            ok = false;
        }
    }

    const auto sx = (float) editor.getWidth() / 1420.0f;
    const auto sy = (float) editor.getHeight() / 320.0f;
    const auto titleBox = titleDesignBox.transformedBy (juce::AffineTransform::scale (sx, sy))
                              .getSmallestIntegerContainer()
                              .translated (editor.getX(), editor.getY())
                              .getIntersection (image.getBounds());

    int titlePixels = 0, accentElsewhere = 0;
    for (int y = editor.getY(); y < editor.getBottom(); ++y)
    {
        for (int x = editor.getX(); x < editor.getRight(); ++x)
        {
            if (isClose (image.getPixelAt (x, y), accent))
            {
                if (titleBox.contains (x, y))
                    ++titlePixels;
                else
                    ++accentElsewhere;
            }
        }
    }

    report.add ("title: " + juce::String (titlePixels) + " pixels of the teal 0xff4ac9c0 in " + titleBox.toString() +
                " (" + juce::String (accentElsewhere) + " elsewhere in the editor)");
    if (titlePixels < minimumTitlePixels)
    {
        report.add ("FAIL: the title area holds no teal title text");
        ok = false;
    }

    return ok;
}
} // namespace ScreenshotCheck
