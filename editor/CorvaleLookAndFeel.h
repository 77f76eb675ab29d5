#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A font like JUCE's two-argument Font (height, styleFlags), with legacy typeface metrics.

    JUCE 8 deprecates that constructor and defaults new fonts to portable metrics, so the
    same font is spelt out through FontOptions there.
*/
inline juce::Font makeLegacyFont (float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags).withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font (height, styleFlags);
#endif
}

/** The upper-case caption over a control, centred, in the captions' small plain font. */
inline void setUpCaption (juce::Label& label, const juce::String& captionText)
{
    label.setText (captionText.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeLegacyFont (10.5f, juce::Font::plain));
}

/** The editor's colours, its flat button background and its rotary knob. */
class CorvaleLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static inline const juce::Colour accentColour { 0xff4ac9c0 };
    static inline const juce::Colour trackColour { 0xff474747 };
    static inline const juce::Colour outlineColour { 0xff3c3c3c };

    CorvaleLookAndFeel();
    ~CorvaleLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaleLookAndFeel)
};
