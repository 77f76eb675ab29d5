#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window side of the end-to-end test: finds the editor in a screenshot of the app's
    window and checks its size and its colours. */
namespace ScreenshotCheck
{
/** Checks a PNG screenshot of the app window: the editor's background 0xff202020 covers a
    1150 x 259 area, and its title area holds the teal 0xff4ac9c0 of the title text. The
    findings go to report, one line each. */
bool check (const juce::File& screenshot, juce::StringArray& report);
} // namespace ScreenshotCheck
