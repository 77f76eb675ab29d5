#include "LumraAudioProcessorEditor.h"

#include "ChoiceControl.h"
#include "KnobControl.h"
#include "processor/LumraAudioProcessor.h"

namespace
{
constexpr float designWidth = 1420.0f;
constexpr float designHeight = 320.0f;
} // namespace

LumraAudioProcessorEditor::LumraAudioProcessorEditor (LumraAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);

    titleLabel.setText ("XJ LUMRA", juce::dontSendNotification);
    titleLabel.setFont (makeLegacyFont (26.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, CorvaleLookAndFeel::accentColour);
    content.addAndMakeVisible (titleLabel);

    subtitleLabel.setText ("Harmony Engine", juce::dontSendNotification);
    subtitleLabel.setFont (makeLegacyFont (12.5f, juce::Font::plain));
    subtitleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff8c8c8c));
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    content.addAndMakeVisible (subtitleLabel);

    presetBox.setJustificationType (juce::Justification::centred);
    content.addAndMakeVisible (presetBox);

    // The handler goes on only after the box is filled, so selecting the current preset here
    // can never load it.
    refreshPresetList();
    presetBox.onChange = [this] { onPresetSelected(); };

    content.addAndMakeVisible (saveButton);
    saveButton.onClick = [this] { showSavePresetDialog(); };

    auto& state = audioProcessor.parameters;

    harmonySection.addControl (new ChoiceControl (state, "key", "Key"));
    harmonySection.addControl (new ChoiceControl (state, "scale", "Scale"));
    harmonySection.addControl (new ChoiceControl (state, "chord", "Chord"));
    harmonySection.addControl (new KnobControl (state, "harmonyMix", "Mix"));

    voicesSection.addControl (new KnobControl (state, "voices", "Voices"));
    voicesSection.addControl (new KnobControl (state, "width", "Width"));
    voicesSection.addControl (new KnobControl (state, "timing", "Timing"));
    voicesSection.addControl (new KnobControl (state, "lowOctave", "Low Oct"));
    voicesSection.addControl (new KnobControl (state, "voicesMix", "Mix"));

    characterSection.addControl (new KnobControl (state, "chorus", "Chorus"));
    characterSection.addControl (new KnobControl (state, "reverb", "Reverb"));
    characterSection.addControl (new KnobControl (state, "feedback", "Feedback"));
    characterSection.addControl (new KnobControl (state, "tone", "Tone"));
    characterSection.addControl (new KnobControl (state, "characterMix", "Mix"));

    content.addAndMakeVisible (harmonySection);
    content.addAndMakeVisible (voicesSection);
    content.addAndMakeVisible (characterSection);

    setSize (1150, 259);
}

LumraAudioProcessorEditor::~LumraAudioProcessorEditor()
{
    // The look-and-feel is destroyed after the components, but they must stop referring to it
    // before any of them goes.
    setLookAndFeel (nullptr);
}

void LumraAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff202020)); }

void LumraAudioProcessorEditor::resized()
{
    const auto scaleX = (float) getWidth() / designWidth;
    const auto scaleY = (float) getHeight() / designHeight;

    content.setTransform (juce::AffineTransform::scale (scaleX, scaleY));
    content.setBounds (0, 0, (int) designWidth, (int) designHeight);

    auto area = content.getLocalBounds().reduced (16);
    auto header = area.removeFromTop (48);

    titleLabel.setBounds (header.removeFromLeft (160));
    subtitleLabel.setBounds (header.removeFromLeft (220));

    auto right = header.removeFromRight (260);
    saveButton.setBounds (right.removeFromRight (70).reduced (0, 9));
    right.removeFromRight (8);
    presetBox.setBounds (right.reduced (0, 9));

    area.removeFromTop (12);
    layoutSections (area, { &harmonySection, &voicesSection, &characterSection });
}

void LumraAudioProcessorEditor::layoutSections (juce::Rectangle<int> area, const std::vector<Section*>& sections)
{
    juce::FlexBox row;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto* section = sections[i];
        const auto isLast = i + 1 == sections.size();

        row.items.add (juce::FlexItem (*section)
                           .withFlex (1.0f, 1.0f, 0.0f)
                           .withMinWidth ((float) (section->getNumControls() * 92 + 20))
                           .withMargin (juce::FlexItem::Margin (0.0f, isLast ? 0.0f : 8.0f, 0.0f, 0.0f)));
    }

    row.performLayout (area.toFloat());
}

void LumraAudioProcessorEditor::refreshPresetList()
{
    presetBox.clear (juce::dontSendNotification);

    const auto names = PresetManager::getPresetNames();

    for (int i = 0; i < names.size(); ++i)
        presetBox.addItem (names[i], i + 1);

    // After a save that wrote nothing, an older file of the same name is not what the user has:
    // nothing selected is the sign that the save did not land.
    const auto& presets = audioProcessor.presetManager;
    const auto index = presets.isCurrentPresetStored() ? names.indexOf (presets.getCurrentPresetName()) : -1;

    if (index >= 0)
        presetBox.setSelectedId (index + 1, juce::dontSendNotification);
}

void LumraAudioProcessorEditor::onPresetSelected()
{
    const auto name = presetBox.getText();

    if (name.isNotEmpty())
        audioProcessor.presetManager.loadPreset (name);
}

void LumraAudioProcessorEditor::showSavePresetDialog()
{
    // No associated component and no look-and-feel of ours: the dialog is a desktop window of
    // its own, drawn in JUCE's default style.
    auto* dialog =
        new juce::AlertWindow ("Save Preset", "Enter a name for this preset:", juce::MessageBoxIconType::NoIcon);

    dialog->addTextEditor ("name", audioProcessor.presetManager.getCurrentPresetName(), {}, false);
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog outlives the editor if the host closes the window while it is open; the safe
    // pointer turns the late answer into a no-op instead of a call on a deleted editor.
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeEditor = juce::Component::SafePointer<LumraAudioProcessorEditor> (this), dialog] (int result)
            {
                if (auto* editor = safeEditor.getComponent())
                    editor->savePresetDialogFinished (result, *dialog);
            }),
        true);
}

void LumraAudioProcessorEditor::savePresetDialogFinished (int result, const juce::AlertWindow& dialog)
{
    if (result != 1)
        return;

    const auto name = dialog.getTextEditorContents ("name").trim();

    if (name.isEmpty())
        return;

    audioProcessor.presetManager.savePreset (name);
    refreshPresetList();
}
