/*
 * Drives the preset save dialog through its own desktop window with keys and button clicks, then
 * checks the preset files, the editor's drop-down and the processor's current preset name. Each
 * test opens the editor, clicks its save button, and finds the dialog as the single modal
 * component. It then answers the dialog and waits until it has been deleted before checking
 * anything. Tests are skipped without an X display, and X errors are ignored so a bare server
 * cannot end the process. Teardown cancels any dialog still open before the editor goes.
 */
#include "../processor/FileTreeListing.h"
#include "EditorTestSupport.h"
#include "XErrorHandler.h"
#include "support/FileWriteLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace EditorTestSupport;

namespace
{
juce::ModalComponentManager& modalManager() { return *juce::ModalComponentManager::getInstance(); }

// Drives the real save dialog: a desktop window, so these tests need an X server (CTest runs
// them under Xvfb).
class PresetDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body as well.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";

        // Installed before the first window is created, since a bare X server raises errors for
        // the dialog window.
        ignoreXErrors();
        // Cleared before the editor is built, so each test starts with only the "Default" preset
        // listed.
        clearPresetFolder();
        window = std::make_unique<OpenEditor>();
    }

    void TearDown() override
    {
        // A test that fails with its dialog still open would otherwise leave it modal after the
        // editor is deleted.
        modalManager().cancelAllModalComponents();
        pumpUntil ([] { return modalManager().getNumModalComponents() == 0; });
        window.reset();
    }

    juce::AlertWindow& openDialog()
    {
        window->saveButton().triggerClick();
        // Exactly one modal component means the dialog is up, and it is at index 0.
        pumpUntil ([] { return modalManager().getNumModalComponents() == 1; });

        // The cast checks that the modal component is an AlertWindow; jassert only stops debug
        // builds.
        auto* dialog = dynamic_cast<juce::AlertWindow*> (modalManager().getModalComponent (0));
        jassert (dialog != nullptr);
        return *dialog;
    }

    // Sends the key through the dialog's window, as the keyboard does: to the focused
    // component first and from there up to the dialog.
    static void pressKey (juce::AlertWindow& dialog, int keyCode)
    {
        // Without a field named "name", the key goes to whatever already has focus.
        if (auto* field = dialog.getTextEditor ("name"))
            field->grabKeyboardFocus();

        dialog.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
    }

    static juce::TextButton* buttonOf (juce::AlertWindow& dialog, const juce::String& text)
    {
        // Returns the first text button whose text matches exactly, or nullptr.
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getButtonText() == text)
                    return button;
        return nullptr;
    }

    // Waits for the dialog to be answered and deleted; false if it stays open.
    static bool waitUntilGone (juce::AlertWindow& dialog)
    {
        // The safe pointer turns null once the dialog is deleted, so the lambda never touches a
        // freed dialog.
        juce::Component::SafePointer<juce::Component> watch (&dialog);
        return pumpUntil ([&watch] { return watch == nullptr && modalManager().getNumModalComponents() == 0; });
    }

    juce::ComboBox& box() const { return window->presetBox(); }

    std::unique_ptr<OpenEditor> window;
};
} // namespace

TEST_F (PresetDialog, AsksForANameWithTheCurrentPresetSuggested)
{
    auto& dialog = openDialog();

    // The dialog's name is its title.
    EXPECT_EQ (dialog.getName(), "Save Preset");
    EXPECT_TRUE (dialog.isOnDesktop()) << "a window of its own";
    EXPECT_TRUE (dialog.isCurrentlyModal());
    // Compared by identity with the default look-and-feel object.
    EXPECT_EQ (&dialog.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    ASSERT_NE (dialog.getTextEditor ("name"), nullptr);
    // The suggestion is the current preset name, which is "Default" in a fresh folder.
    EXPECT_EQ (dialog.getTextEditorContents ("name"), "Default");

    juce::StringArray buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ({ "Save", "Cancel" }));

    EXPECT_EQ (dialog.getNumButtons(), 2);
}

TEST_F (PresetDialog, SavesTheTrimmedNameAndSelectsItWithoutLoading)
{
    setPlainValue (window->processor, "width", 0.9f);

    auto& dialog = openDialog();
    // The leading blanks, trailing blank and tab must go, and the two blanks inside must stay,
    // giving "Lead  Vox".
    dialog.getTextEditor ("name")->setText ("  Lead  Vox \t", false);
    pressKey (dialog, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntilGone (dialog));

    EXPECT_TRUE (PresetManager::getPresetFile ("Lead  Vox").existsAsFile()) << "blanks inside the name stay";
    EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ({ "Default", "Lead  Vox" }));

    juce::StringArray items;
    // Read straight from the box: the save refreshed the list, sorted with "Default" first.
    for (int i = 0; i < box().getNumItems(); ++i)
        items.add (box().getItemText (i));
    EXPECT_EQ (items, juce::StringArray ({ "Default", "Lead  Vox" }));
    EXPECT_EQ (box().getText(), "Lead  Vox");
    EXPECT_EQ (window->processor.presetManager.getCurrentPresetName(), "Lead  Vox");

    // The saved file holds the values of the moment of saving.
    setPlainValue (window->processor, "width", 0.2f);
    // The width was moved to 0.2 first, so reading 0.9 back shows that saving did not load
    // anything and the file kept the earlier value.
    ASSERT_TRUE (window->processor.presetManager.loadPreset ("Lead  Vox"));
    EXPECT_FLOAT_EQ (plainValue (window->processor, "width"), 0.9f);
}

TEST_F (PresetDialog, EveryWayOfAnsweringDoesWhatItSays)
{
    enum class Answer
    {
        returnKey,
        saveButton,
        escapeKey,
        cancelButton
    };

    // The last two names trim to nothing, so even answers that would save must leave the files and
    // the selection untouched.
    const struct
    {
        Answer answer;
        const char* name;
        bool saves;
    } cases[] = {
        { Answer::returnKey, "By Return", true },  { Answer::saveButton, "By Click", true },
        { Answer::escapeKey, "By Escape", false }, { Answer::cancelButton, "By Cancel", false },
        { Answer::returnKey, "   ", false },       { Answer::saveButton, "", false },
    };

    // Cases share the fixture, so a successful save becomes the selection the next case compares
    // against.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "name '" << c.name << "', answer " << (int) c.answer);
        // Snapshot taken before the dialog, so that a cancelled or empty answer can be compared
        // with it.
        const auto namesBefore = PresetManager::getPresetNames();
        const auto selectedBefore = box().getText();

        auto& dialog = openDialog();
        dialog.getTextEditor ("name")->setText (c.name, false);

        switch (c.answer)
        {
            case Answer::returnKey:
                pressKey (dialog, juce::KeyPress::returnKey);
                break;
            case Answer::escapeKey:
                pressKey (dialog, juce::KeyPress::escapeKey);
                break;
            case Answer::saveButton:
                buttonOf (dialog, "Save")->triggerClick();
                break;
            case Answer::cancelButton:
                buttonOf (dialog, "Cancel")->triggerClick();
                break;
        }

        ASSERT_TRUE (waitUntilGone (dialog)) << "the dialog is answered and deleted";

        if (c.saves)
        {
            EXPECT_TRUE (PresetManager::getPresetFile (c.name).existsAsFile());
            // The box shows the new name, e.g. "By Click" after the click on Save.
            EXPECT_EQ (box().getText(), c.name);
        }
        else
        {
            EXPECT_EQ (PresetManager::getPresetNames(), namesBefore);
            EXPECT_EQ (box().getText(), selectedBefore);
        }
    }
}

TEST_F (PresetDialog, ConfirmingTheSuggestedNameOverwritesThatPreset)
{
    // Set before the dialog, so the overwritten file must hold 21.5 in the XML element whose id
    // attribute is "timing".
    setPlainValue (window->processor, "timing", 21.5f);

    auto& dialog = openDialog();
    pressKey (dialog, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntilGone (dialog));

    const auto xml = juce::parseXML (PresetManager::getPresetFile ("Default"));
    ASSERT_NE (xml, nullptr);
    const auto* timing = xml->getChildByAttribute ("id", "timing");
    ASSERT_NE (timing, nullptr);
    EXPECT_FLOAT_EQ ((float) timing->getDoubleAttribute ("value"), 21.5f);
    EXPECT_EQ (box().getText(), "Default");
}

// A save that does not land, because the write fails or because the name is no file name in the
// preset folder, shows as one: nothing selected, and the next dialog offers the typed name. An
// older preset of that name stays as it was, and is not shown as if it were the one just saved.
TEST_F (PresetDialog, ASaveThatDoesNotLandLeavesNothingSelected)
{
    // Lists every path under the home folder, which holds the preset folder in these tests, so a
    // stray write anywhere shows up as a difference.
    const auto everythingUnderHome = []
    { return FileTreeListing::everythingUnder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)); };

    const struct
    {
        const char* why;
        const char* typed;
        const char* name;
        bool fullDisk;
    } cases[] = {
        { "the write fails", "Blocked", "Blocked", false },
        { "a path separator", " Lead/Bright ", "Lead/Bright", false },
        { "a path out of the folder", "../../Escaped", "../../Escaped", false },
        { "a full disk, over the preset shown", "Previous", "Previous", true },
    };

    // A non-empty folder where the file would go makes the write fail.
    ASSERT_TRUE (PresetManager::getPresetFile ("Blocked").getChildFile ("inside").create().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);

        // Start from a listed, selected preset, so that a quiet return to it would show.
        setPlainValue (window->processor, "width", 0.9f);
        // Each pass saves "Previous" at width 0.9 and then confirms the suggested name in the
        // dialog, which re-saves it and selects it in the box.
        window->processor.presetManager.savePreset ("Previous");
        auto& reselect = openDialog();
        pressKey (reselect, juce::KeyPress::returnKey);
        ASSERT_TRUE (waitUntilGone (reselect));
        ASSERT_EQ (box().getText(), "Previous");

        // The listing and the file's bytes are taken after that save, and the width then changes
        // to 0.1, so any write of the new state would show.
        const auto before = everythingUnderHome();
        const auto previousBytes = PresetManager::getPresetFile ("Previous").loadFileAsString();
        setPlainValue (window->processor, "width", 0.1f);

        auto& dialog = openDialog();
        dialog.getTextEditor ("name")->setText (c.typed, false);
        {
            // A full disk that takes nothing but the start of the file.
            const auto limit = FileWriteLimit::onlyIf (c.fullDisk, 64);
            // The limit's lifetime ends with this block, so the checks below and the next pass run
            // without it.
            pressKey (dialog, juce::KeyPress::returnKey);
            ASSERT_TRUE (waitUntilGone (dialog));
        }

        EXPECT_EQ (everythingUnderHome(), before) << "nothing written anywhere";
        // In the full-disk case the typed name is "Previous" itself, so this checks that a partial
        // write did not cut the old file short.
        EXPECT_EQ (PresetManager::getPresetFile ("Previous").loadFileAsString(), previousBytes);
        EXPECT_EQ (box().getSelectedId(), 0);
        EXPECT_TRUE (box().getText().isEmpty());
        // The current name is the trimmed typed one, e.g. "Lead/Bright", even though no file of
        // that name exists.
        EXPECT_EQ (window->processor.presetManager.getCurrentPresetName(), juce::String (c.name));
        EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ({ "Default", "Previous" }));

        auto& next = openDialog();
        // The next dialog offers the same name again, e.g. "Lead/Bright" without the blanks that
        // were typed around it.
        EXPECT_EQ (next.getTextEditorContents ("name"), juce::String (c.name));
        buttonOf (next, "Cancel")->triggerClick();
        ASSERT_TRUE (waitUntilGone (next));
    }
}

TEST_F (PresetDialog, ClosingTheEditorWhileTheDialogIsOpenIsSafe)
{
    auto& dialog = openDialog();
    dialog.getTextEditor ("name")->setText ("Orphan", false);

    // The editor closes while the dialog stays modal; pumping lets the close take effect before
    // the answer.
    window->close();
    pumpMessages (20);

    pressKey (dialog, juce::KeyPress::returnKey);
    ASSERT_TRUE (waitUntilGone (dialog));

    // The answer had no editor left to act for.
    EXPECT_FALSE (PresetManager::getPresetFile ("Orphan").existsAsFile());
    // Still the name from start-up, so the late answer changed nothing.
    EXPECT_EQ (window->processor.presetManager.getCurrentPresetName(), "Default");
}
