/*
 * Tests the editor's preset drop-down against a real processor and real preset files. Each test
 * saves presets with distinct widths, opens an editor, then checks the listed names, the
 * selection, and whether a pick changed the width. The fixture owns both the processor and the
 * editor, and the editor is always closed through the processor before either is destroyed. Picks
 * go through the combo box's asynchronous change path, so every pick is followed by pumping
 * messages.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTestSupport;

namespace
{
// Presets are real files in the test's own HOME; every test starts from an empty folder, and
// its processor writes "Default" as a user's first start does.
class PresetBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the processor exists, since constructing it writes "Default" into the
        // folder; the other order would delete that file.
        clearPresetFolder();
        processor = std::make_unique<LumraAudioProcessor>();
    }

    void TearDown() override
    {
        // The editor goes first: closeEditor calls back into the processor, which must still be
        // alive then.
        closeEditor();
        processor.reset();
    }

    void saveWithWidth (const juce::String& name, float width)
    {
        // The width is each preset's fingerprint: after a load the width tells which file was
        // read, e.g. 0.3 for "cherry".
        setPlainValue (*processor, "width", width);
        processor->presetManager.savePreset (name);
    }

    void openEditor() { editor.reset (processor->createEditorIfNeeded()); }

    void closeEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::ComboBox& box() const
    {
        // The box is the third child of the editor's first child; if the layout changes, the
        // reference cast throws std::bad_cast rather than handing back another component.
        return dynamic_cast<juce::ComboBox&> (*editor->getChildComponent (0)->getChildComponent (2));
    }

    juce::StringArray items() const
    {
        juce::StringArray texts;
        for (int i = 0; i < box().getNumItems(); ++i)
        {
            // Item IDs must run 1, 2, 3 in list order, which choose relies on to turn a list index
            // into an ID.
            EXPECT_EQ (box().getItemId (i), i + 1);
            texts.add (box().getItemText (i));
        }
        return texts;
    }

    // As the drop-down list does it when the user picks an entry: the change arrives later.
    void choose (const juce::String& name)
    {
        const auto index = items().indexOf (name);
        // A missing name fails the test and returns from this helper before anything is selected.
        ASSERT_GE (index, 0) << name;
        box().setSelectedId (index + 1);
        // Without pumping, the asynchronous change would not yet have loaded anything when the
        // test goes on to check.
        pumpMessages (50);
    }

    std::unique_ptr<LumraAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F (PresetBar, ListsPresetsSortedAndSelectsTheCurrentOneWithoutLoadingIt)
{
    saveWithWidth ("cherry", 0.3f);
    saveWithWidth ("Banana", 0.2f);
    saveWithWidth ("apple", 0.1f);
    // Moved after the last save, so any width other than 0.9 after opening would mean a preset was
    // loaded.
    setPlainValue (*processor, "width", 0.9f);

    openEditor();
    pumpMessages (50);

    // Sorted without regard to letter case, so "apple" comes before "Banana". "apple", saved last,
    // is the current preset, hence ID 1.
    EXPECT_EQ (items(), juce::StringArray ({ "apple", "Banana", "cherry", "Default" }));
    EXPECT_EQ (box().getSelectedId(), 1);
    EXPECT_EQ (box().getText(), "apple");
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.9f) << "\"apple\" must not have been loaded";
}

TEST_F (PresetBar, ShowsNothingSelectedWhenTheCurrentNameIsNotListedExactly)
{
    saveWithWidth ("Lead", 0.4f);
    // The current name stays "Lead", while the only file left is named "lead", renamed from
    // Default.
    PresetManager::getPresetFile ("Lead").deleteFile();
    PresetManager::getPresetFile ("Default").moveFileTo (
        PresetManager::getPresetDirectory().getChildFile ("lead.xjlumrapreset"));

    openEditor();

    EXPECT_EQ (items(), juce::StringArray ("lead")) << "letter case counts";
    EXPECT_EQ (box().getSelectedId(), 0);
    EXPECT_TRUE (box().getText().isEmpty());
}

TEST_F (PresetBar, AfterASaveThatDidNotLandANewEditorSelectsNothingUntilALoad)
{
    saveWithWidth ("Lead", 0.4f);

    // A folder left where "Lead" is about to be moved in its place makes the save fail: the older
    // file keeps its place in the list, but it is not what the user has now.
    const auto lead = PresetManager::getPresetFile ("Lead");
    const auto aside = PresetManager::getPresetDirectory().getChildFile ("aside");
    // Lead is set aside, and a non-empty folder takes its path for the second save.
    ASSERT_TRUE (lead.moveFileTo (aside));
    ASSERT_TRUE (lead.getChildFile ("keep").create());
    saveWithWidth ("Lead", 0.7f);
    // The 0.4 file is restored after the failed save, while the processor's width is still the 0.7
    // that the save tried to write.
    ASSERT_TRUE (lead.deleteRecursively());
    ASSERT_TRUE (aside.moveFileTo (lead));

    openEditor();
    EXPECT_EQ (items(), juce::StringArray ({ "Default", "Lead" }));
    EXPECT_EQ (box().getSelectedId(), 0);

    choose ("Lead");
    // Loading reads the restored file, so the width goes from 0.7 back to 0.4 and "Lead" is
    // current again, as the reopened editor shows.
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.4f);
    closeEditor();

    openEditor();
    EXPECT_EQ (box().getText(), "Lead");
}

TEST_F (PresetBar, ChoosingAnEntryLoadsItAndChoosingItAgainDoesNot)
{
    saveWithWidth ("Wide", 0.8f);
    saveWithWidth ("Narrow", 0.1f);
    openEditor();

    choose ("Wide");
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.8f);
    EXPECT_EQ (processor->presetManager.getCurrentPresetName(), "Wide");

    // The knob moved since the load: picking the selected entry again keeps the knob.
    setPlainValue (*processor, "width", 0.5f);
    choose ("Wide");
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.5f);

    choose ("Narrow");
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.1f);
    EXPECT_EQ (processor->presetManager.getCurrentPresetName(), "Narrow");
}

TEST_F (PresetBar, ChoosingAPresetWhoseFileWentAwayLoadsNothing)
{
    saveWithWidth ("Gone", 0.8f);
    saveWithWidth ("Here", 0.3f);
    openEditor();

    // Deleted after the editor listed it, so the entry is still there to pick.
    PresetManager::getPresetFile ("Gone").deleteFile();
    choose ("Gone");

    // 0.3 is "Here"'s width and the state since the last save; the failed load changes neither it
    // nor the current name.
    EXPECT_FLOAT_EQ (plainValue (*processor, "width"), 0.3f);
    EXPECT_EQ (processor->presetManager.getCurrentPresetName(), "Here");
    EXPECT_EQ (box().getText(), "Gone") << "the box keeps the user's choice";
    EXPECT_EQ (items().size(), 3) << "the list is refreshed only by a save or a new editor";
}

TEST_F (PresetBar, ReopenedEditorShowsTheSameSelectionAndValues)
{
    saveWithWidth ("Keep", 0.7f);
    openEditor();
    choose ("Default");
    // Set after the pick, so the reopened editor must reflect the processor's state rather than
    // the last loaded preset's.
    setPlainValue (*processor, "timing", 12.0f);
    closeEditor();

    openEditor();
    pumpMessages (50);
    EXPECT_EQ (box().getText(), "Default");
    EXPECT_FLOAT_EQ (plainValue (*processor, "timing"), 12.0f);
}
