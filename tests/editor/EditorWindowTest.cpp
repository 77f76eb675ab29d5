/*
 * Tests the whole editor as a host opens it. It checks the single unnamed content component and
 * its seven children in order, and each parameter's control and caption within its panel. It also
 * checks the header fonts and colours and the shared look-and-feel, and the fixed 1420 x 320
 * design layout drawn scaled into different editor sizes. Further tests check how controls spread
 * across panels, and that opening the editor loads no preset and moves no parameter. Each test
 * starts from an empty preset folder and a freshly opened editor.
 */
#include "EditorTestSupport.h"
#include "editor/ChoiceControl.h"
#include "editor/KnobControl.h"
#include "editor/LumraAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace EditorTestSupport;

namespace
{
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the editor opens, so no preset left by an earlier test shows up in the
        // box or gets loaded.
        clearPresetFolder();
        window = std::make_unique<OpenEditor>();
    }

    std::unique_ptr<OpenEditor> window;
};
} // namespace

TEST_F (EditorWindow, ContentIsTheOnlyChildAndHoldsHeaderAndPanelsInOrder)
{
    auto& editor = *window->editor;

    // ASSERT rather than EXPECT, because content() dereferences child 0 and needs it to exist.
    ASSERT_EQ (editor.getNumChildComponents(), 1);
    auto& content = window->content();
    // typeid matches only the exact type, so a subclass of juce::Component as content would fail
    // here.
    EXPECT_EQ (typeid (content), typeid (juce::Component));
    EXPECT_TRUE (content.isVisible());
    EXPECT_TRUE (content.getName().isEmpty());

    // Seven children: title, subtitle, preset box, Save button and the three sections.
    ASSERT_EQ (content.getNumChildComponents(), 7);
    for (auto* child : content.getChildren())
        EXPECT_TRUE (child->isVisible());

    EXPECT_EQ (window->titleLabel().getText(), "XJ LUMRA");
    EXPECT_EQ (window->subtitleLabel().getText(), "Harmony Engine");
    EXPECT_EQ (window->saveButton().getButtonText(), "Save");
    EXPECT_EQ (window->saveButton().getName(), "Save");
    EXPECT_TRUE (window->presetBox().getName().isEmpty());
    EXPECT_EQ (window->presetBox().getJustificationType(), juce::Justification::centred);

    EXPECT_EQ (editor.getWidth(), 1150);
    EXPECT_EQ (editor.getHeight(), 259);
    EXPECT_FALSE (editor.isResizable());
}

TEST_F (EditorWindow, EveryParameterHasExactlyOneControlInItsPanel)
{
    // Rows are listed in child order within each section, because the per-section counter below
    // pairs each row with the next child.
    const struct
    {
        int section;
        bool isChoice;
        const char* parameterId;
        const char* caption;
    } table[] = {
        { 0, true, "key", "KEY" },         { 0, true, "scale", "SCALE" },        { 0, true, "chord", "CHORD" },
        { 0, false, "harmonyMix", "MIX" }, { 1, false, "voices", "VOICES" },     { 1, false, "width", "WIDTH" },
        { 1, false, "timing", "TIMING" },  { 1, false, "lowOctave", "LOW OCT" }, { 1, false, "voicesMix", "MIX" },
        { 2, false, "chorus", "CHORUS" },  { 2, false, "reverb", "REVERB" },     { 2, false, "feedback", "FEEDBACK" },
        { 2, false, "tone", "TONE" },      { 2, false, "characterMix", "MIX" },
    };

    EXPECT_EQ (window->section (0).getNumControls(), 4);
    EXPECT_EQ (window->section (1).getNumControls(), 5);
    EXPECT_EQ (window->section (2).getNumControls(), 5);

    // The next child index for each of the three sections, advanced by the post-increment as rows
    // are consumed.
    int indexInSection[3] = {};
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.parameterId);
        auto& section = window->section (row.section);
        auto* control = section.getChildComponent (indexInSection[row.section]++);
        ASSERT_NE (control, nullptr);

        EXPECT_TRUE (control->isVisible());
        // Together with the next check, this requires exactly one of the two control types.
        EXPECT_EQ (row.isChoice, dynamic_cast<ChoiceControl*> (control) != nullptr);
        EXPECT_EQ (!row.isChoice, dynamic_cast<KnobControl*> (control) != nullptr);
        EXPECT_EQ (dynamic_cast<juce::Label&> (*control->getChildComponent (0)).getText(), row.caption);
        // The control must move its own parameter and no other: a list of exactly one ID.
        EXPECT_EQ (parametersDrivenBy (*control, window->processor), juce::StringArray (row.parameterId));
    }
}

TEST_F (EditorWindow, HeaderLabelsCarryTheirOwnFontsAndColours)
{
    auto& title = window->titleLabel();
    EXPECT_EQ (title.findColour (juce::Label::textColourId), juce::Colour (0xff4ac9c0));
    EXPECT_FLOAT_EQ (title.getFont().getHeight(), 26.0f);
    EXPECT_TRUE (title.getFont().isBold());
    EXPECT_EQ (title.getJustificationType(), juce::Justification::centredLeft);

    auto& subtitle = window->subtitleLabel();
    // isColourSpecified means the label carries its own colour rather than picking one up from a
    // parent or the look-and-feel.
    EXPECT_TRUE (subtitle.isColourSpecified (juce::Label::textColourId));
    EXPECT_EQ (subtitle.findColour (juce::Label::textColourId), juce::Colour (0xff8c8c8c));
    EXPECT_FLOAT_EQ (subtitle.getFont().getHeight(), 12.5f);
    EXPECT_FALSE (subtitle.getFont().isBold());
    EXPECT_EQ (subtitle.getJustificationType(), juce::Justification::centredLeft);

    // Everything below the editor draws through its look-and-feel; the editor's own is not JUCE's default.
    EXPECT_NE (&window->editor->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    // The preset box sets no look-and-feel of its own and so inherits the editor's.
    EXPECT_EQ (&window->presetBox().getLookAndFeel(), &window->editor->getLookAndFeel());
}

TEST_F (EditorWindow, DesignAreaLayoutHoldsAtEveryEditorSize)
{
    // Bounds in design units. They are expected unchanged at every editor size, because only the
    // drawing transform changes.
    const juce::Rectangle<int> expected[] = {
        { 16, 16, 160, 48 },  { 176, 16, 220, 48 },  { 1144, 25, 182, 30 }, { 1334, 25, 70, 30 },
        { 16, 76, 396, 228 }, { 420, 76, 488, 228 }, { 916, 76, 488, 228 },
    };

    // The default size, half the design size, and full design width with half height, which scales
    // x and y unequally.
    for (const auto& size : { juce::Point<int> (1150, 259), { 710, 160 }, { 1420, 160 } })
    {
        SCOPED_TRACE (size.toString());
        window->editor->setSize (size.x, size.y);
        auto& content = window->content();

        // The content stays at the design size whatever the editor's size.
        EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 1420, 320));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (content.getChildComponent (i)->getBounds(), expected[i]) << "child " << i;

        // Drawn scaled by width / 1420 and height / 320 into the editor.
        const auto sx = (float) size.x / 1420.0f, sy = (float) size.y / 320.0f;
        // Maps the button's own bounds into editor coordinates through the content's scaling.
        // Example at 1150 x 259: sx = 1150 / 1420 ≈ 0.8099, so x 1334 becomes about 1080.4.
        const auto onEditor =
            window->editor->getLocalArea (&window->saveButton(), window->saveButton().getLocalBounds().toFloat());
        EXPECT_NEAR (onEditor.getX(), 1334.0f * sx, 1e-3f);
        EXPECT_NEAR (onEditor.getY(), 25.0f * sy, 1e-3f);
        EXPECT_NEAR (onEditor.getWidth(), 70.0f * sx, 1e-3f);
        EXPECT_NEAR (onEditor.getHeight(), 30.0f * sy, 1e-3f);

        // The whole content maps exactly onto the editor, with no margin left on the right or
        // bottom.
        const auto wholeArea = window->editor->getLocalArea (&content, content.getLocalBounds().toFloat());
        EXPECT_NEAR (wholeArea.getRight(), (float) size.x, 1e-3f);
        EXPECT_NEAR (wholeArea.getBottom(), (float) size.y, 1e-3f);
    }

    // At the real size the Save button covers about 56.7 x 24.3 of the editor.
    window->editor->setSize (1150, 259);
    const auto save =
        window->editor->getLocalArea (&window->saveButton(), window->saveButton().getLocalBounds().toFloat());
    // 70 × 1150 / 1420 = 56.69 and 30 × 259 / 320 = 24.28.
    EXPECT_NEAR (save.getWidth(), 56.69f, 0.01f);
    EXPECT_NEAR (save.getHeight(), 24.28f, 0.01f);
}

TEST_F (EditorWindow, ControlsFillTheirPanels)
{
    // Harmony: 376 units for four controls of 94. Voices and Character: 468 for five of 93.6,
    // cut to whole units at both edges.
    const int harmonyLefts[] = { 10, 104, 198, 292, 386 };
    // Six entries for five controls, so lefts[i + 1] is control i's right edge. The true edges 10
    // + 93.6 × i (103.6, 197.2, 290.8, 384.4) are cut down to whole units.
    const int fiveLefts[] = { 10, 103, 197, 290, 384, 478 };

    for (int s = 0; s < 3; ++s)
    {
        auto& section = window->section (s);
        const auto* lefts = s == 0 ? harmonyLefts : fiveLefts;

        for (int i = 0; i < section.getNumControls(); ++i)
        {
            auto* control = section.getChildComponent (i);
            // Top 28 and bottom 218 give every control a height of 190.
            EXPECT_EQ (control->getBounds(), juce::Rectangle<int>::leftTopRightBottom (lefts[i], 28, lefts[i + 1], 218))
                << "panel " << s << ", control " << i;

            // Caption over the knob or over a 24-unit box centred below it.
            const auto width = control->getWidth();
            EXPECT_EQ (control->getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, width, 16));
            // A box 24 high is centred in the 174-high knob area below the 16-high caption: y = 16
            // + (174 − 24) / 2 = 91. It is inset 3 on each side.
            const auto expectedWidget = dynamic_cast<ChoiceControl*> (control) != nullptr
                                            ? juce::Rectangle<int> (3, 91, width - 6, 24)
                                            : juce::Rectangle<int> (0, 16, width, 174);
            EXPECT_EQ (control->getChildComponent (1)->getBounds(), expectedWidget);
        }
    }
}

TEST_F (EditorWindow, OpeningLoadsNoPresetAndChangesNoParameter)
{
    // The current preset "Snapshot" holds other values than the parameters have now: were the
    // box's selection to reach the load handler, the parameters would jump back.
    auto& processor = window->processor;
    // Closes the editor made in SetUp, so the one created below is the only one. The processor
    // lives on for the test.
    window->close();

    setPlainValue (processor, "width", 0.9f);
    setPlainValue (processor, "key", 5.0f);
    // Saving makes Snapshot the current preset with width 0.9 and key 5, values the two setters
    // below then move away from.
    processor.presetManager.savePreset ("Snapshot");
    setPlainValue (processor, "width", 0.1f);
    setPlainValue (processor, "key", 2.0f);

    // Normalised values to be compared exactly after the editor opens and closes.
    juce::Array<float> before;
    for (auto* parameter : processor.getParameters())
        before.add (parameter->getValue());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // Pumped so that any asynchronous notification, such as one from the box's selection, is
    // delivered before the checks.
    pumpMessages (100);

    // The same path as presetBox(): content child 0, then its child 2.
    auto& box = dynamic_cast<juce::ComboBox&> (*editor->getChildComponent (0)->getChildComponent (2));
    EXPECT_EQ (box.getText(), "Snapshot");

    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[i]) << processor.getParameters()[i]->getName (100);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Snapshot");

    // Closing it again changes nothing either.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    // Gives any notification queued during teardown a chance to arrive before the values are
    // checked again.
    pumpMessages (20);
    for (int i = 0; i < before.size(); ++i)
        EXPECT_EQ (processor.getParameters()[i]->getValue(), before[i]);
}
