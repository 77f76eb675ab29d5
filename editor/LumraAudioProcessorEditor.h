#pragma once

#include "CorvaleLookAndFeel.h"
#include "Section.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class LumraAudioProcessor;

/** The plug-in's window: a header with title and preset bar over three panels of controls,
    laid out in a fixed design area that is scaled to the window's size.
*/
class LumraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumraAudioProcessorEditor (LumraAudioProcessor& processor);
    ~LumraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Fills the preset box from the preset folder and selects the current preset, silently. */
    void refreshPresetList();

    /** Places the panels side by side in the area, each at least wide enough for its controls. */
    static void layoutSections (juce::Rectangle<int> area, const std::vector<Section*>& sections);

private:
    void onPresetSelected();
    void showSavePresetDialog();
    void savePresetDialogFinished (int result, const juce::AlertWindow& dialog);

    LumraAudioProcessor& audioProcessor;

    CorvaleLookAndFeel lookAndFeel;

    juce::Component content;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::ComboBox presetBox;
    juce::TextButton saveButton { "Save" };

    Section harmonySection { "Harmony" };
    Section voicesSection { "Voices" };
    Section characterSection { "Character" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumraAudioProcessorEditor)
};
