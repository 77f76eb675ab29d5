#include "FileTreeListing.h"
#include "ParameterStateHelpers.h"

#include "processor/ParameterTreeInput.h"
#include "support/CreationWatch.h"
#include "support/FileWriteLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace ParameterStateHelpers;

namespace
{
const juce::String extension { ".xjlumrapreset" };

// Each test starts from a home folder without any of the product's files.
class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test main points HOME at a temporary folder; never clear anything outside it.
        ASSERT_TRUE (home.getFullPathName().contains ("lumra-test-home")) << home.getFullPathName();
        removeAppFolder();
    }

    void TearDown() override { removeAppFolder(); }

    // Not through JUCE: its folder listing writes past the end of a string for some of the names
    // that are no valid UTF-8, which the tests put there.
    void removeAppFolder() const
    {
        std::error_code error;
        std::filesystem::remove_all (appFolder.getFullPathName().toStdString(), error);
        ASSERT_FALSE (error) << error.message();
    }

    // The name joined to the folder literally, as one file name: getChildFile would read a leading
    // "~" as a home folder.
    juce::File presetFile (const juce::String& name) const
    {
        return juce::File (presetFolder.getFullPathName() + "/" + name + extension);
    }

    void writePreset (const juce::String& name, const std::string& bytes) const
    {
        presetFolder.createDirectory();
        // Byte for byte: replaceWithText would turn every line end into "\r\n".
        ASSERT_TRUE (presetFile (name).replaceWithData (bytes.data(), bytes.size())) << name;
    }

    juce::StringArray everythingUnderHome() const { return FileTreeListing::everythingUnder (home); }

    const juce::File home { juce::File::getSpecialLocation (juce::File::userHomeDirectory) };
    const juce::File appFolder { home.getChildFile (".config").getChildFile ("XJ Lumra") };
    const juce::File presetFolder { appFolder.getChildFile ("Presets") };
};

const char* const voicesTwenty = "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/></PARAMETERS>";

// The size of the document a save of the processor's current state writes, in the writer's
// indented form.
juce::int64 savedDocumentBytes (LumraAudioProcessor& processor)
{
    juce::MemoryOutputStream document;
    processor.parameters.copyState().createXml()->writeTo (document);
    return (juce::int64) document.getDataSize();
}

// A full disk that takes nothing but the start of a preset file.
constexpr unsigned long long startOfAPresetFile = 64;
} // namespace

TEST_F (PresetManagerTest, FirstStartCreatesTheFolderAndADefaultHoldingEveryDefaultValue)
{
    ASSERT_FALSE (appFolder.exists());

    LumraAudioProcessor processor;

    EXPECT_EQ (PresetManager::getPresetDirectory(), presetFolder);
    EXPECT_EQ (PresetManager::getPresetFile ("Default"), presetFile ("Default"));
    EXPECT_TRUE (presetFolder.isDirectory());
    EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ("Default"));
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");

    juce::MemoryBlock bytes;
    ASSERT_TRUE (presetFile ("Default").loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<PARAMETERS>\r\n"
               "  <PARAM id=\"characterMix\" value=\"1.0\"/>\r\n"
               "  <PARAM id=\"chord\" value=\"3.0\"/>\r\n"
               "  <PARAM id=\"chorus\" value=\"0.300000011920929\"/>\r\n"
               "  <PARAM id=\"feedback\" value=\"0.2000000029802322\"/>\r\n"
               "  <PARAM id=\"harmonyMix\" value=\"0.0\"/>\r\n"
               "  <PARAM id=\"key\" value=\"0.0\"/>\r\n"
               "  <PARAM id=\"lowOctave\" value=\"0.25\"/>\r\n"
               "  <PARAM id=\"reverb\" value=\"0.25\"/>\r\n"
               "  <PARAM id=\"scale\" value=\"0.0\"/>\r\n"
               "  <PARAM id=\"timing\" value=\"8.0\"/>\r\n"
               "  <PARAM id=\"tone\" value=\"0.0\"/>\r\n"
               "  <PARAM id=\"voices\" value=\"5.0\"/>\r\n"
               "  <PARAM id=\"voicesMix\" value=\"1.0\"/>\r\n"
               "  <PARAM id=\"width\" value=\"0.6000000238418579\"/>\r\n"
               "</PARAMETERS>\r\n");
}

TEST_F (PresetManagerTest, AnExistingDefaultFileIsNeverRewritten)
{
    const juce::String contents[] = {
        "not xml at all",
        "<?xml version=\"1.0\"?>\n<PARAMETERS><PARAM id=\"voices\" value=\"9\"/></PARAMETERS>\n",
    };

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content);
        writePreset ("Default", content.toStdString());

        LumraAudioProcessor processor;

        EXPECT_EQ (presetFile ("Default").loadFileAsString(), content);
        EXPECT_EQ (plain (processor, "voices"), defaultOf ("voices"));
        EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ("Default"));
    }
}

TEST_F (PresetManagerTest, ConstructionGoesOnWhenDefaultCannotBeWritten)
{
    enum class Obstacle
    {
        folderWithAFile,
        emptyFolder,
        fullDisk
    };

    for (const auto obstacle : { Obstacle::folderWithAFile, Obstacle::emptyFolder, Obstacle::fullDisk })
    {
        SCOPED_TRACE ((int) obstacle);
        appFolder.deleteRecursively();
        const auto blocker = presetFile ("Default");

        if (obstacle == Obstacle::folderWithAFile)
        {
            ASSERT_TRUE (blocker.getChildFile ("keep").create());
        }
        else if (obstacle == Obstacle::emptyFolder)
        {
            ASSERT_TRUE (blocker.createDirectory());
        }
        else
        {
            ASSERT_TRUE (presetFolder.createDirectory());
        }

        const auto before = FileTreeListing::everythingUnder (presetFolder);
        auto processor = [&]
        {
            const auto limit = FileWriteLimit::onlyIf (obstacle == Obstacle::fullDisk, startOfAPresetFile);
            return std::make_unique<LumraAudioProcessor>();
        }();

        EXPECT_EQ (FileTreeListing::everythingUnder (presetFolder), before) << "no file, cut or whole, and no leftover";
        EXPECT_EQ (processor->presetManager.getCurrentPresetName(), "Default");
        EXPECT_FALSE (processor->presetManager.isCurrentPresetStored());
        EXPECT_TRUE (PresetManager::getPresetNames().isEmpty());
    }
}

TEST_F (PresetManagerTest, ListsPresetFilesSortedIgnoringCase)
{
    for (auto name :
         { "cherry", "Banana", "apple", "9 Harmonies", "10 Harmonies", "_Init", "Zed", "Lead.Vocal", ".Hidden" })
        writePreset (name, voicesTwenty);

    // A file named only by the extension (an empty name), a sub-folder that looks like a preset,
    // a file inside it, and a file of another kind: none of them is listed.
    ASSERT_TRUE (presetFolder.getChildFile (extension).replaceWithText (voicesTwenty));
    ASSERT_TRUE (presetFolder.getChildFile ("Folder" + extension).getChildFile ("Inner" + extension).create());
    ASSERT_TRUE (presetFolder.getChildFile ("Sub").getChildFile ("Deep" + extension).create());
    ASSERT_TRUE (presetFolder.getChildFile ("notes.txt").create());

    LumraAudioProcessor processor;

    const juce::StringArray expected { ".Hidden", "10 Harmonies", "9 Harmonies", "apple", "Banana",
                                       "cherry",  "Default",      "Lead.Vocal",  "Zed",   "_Init" };
    EXPECT_EQ (PresetManager::getPresetNames(), expected) << PresetManager::getPresetNames().joinIntoString (" | ");

    // The listed name loads; the extension taken as a name does not, its file would be
    // ".xjlumrapreset.xjlumrapreset".
    EXPECT_TRUE (processor.presetManager.loadPreset ("Lead.Vocal"));
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Lead.Vocal");
    EXPECT_FALSE (processor.presetManager.loadPreset (extension));
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Lead.Vocal");
}

TEST_F (PresetManagerTest, NoFolderListsNothing) { EXPECT_TRUE (PresetManager::getPresetNames().isEmpty()); }

// The folder is found from the home folder's path as JUCE gives it, in UTF-8: a user whose profile
// folder's name holds letters beyond ASCII gets a Default, and lists and loads presets as anyone.
TEST_F (PresetManagerTest, AHomeFolderNamedBeyondAsciiListsAndLoads)
{
    // HOME moved into a folder of the test's home for this test only, and that folder gone after it,
    // so that the other tests' watch over everything under home sees nothing of it.
    struct MovedHome
    {
        explicit MovedHome (const juce::File& newHome)
            : folder (newHome)
        {
            setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~MovedHome()
        {
            setenv ("HOME", previous.c_str(), 1);
            std::error_code ignored;
            std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
        }

        const juce::File folder;
        const std::string previous { std::getenv ("HOME") };
    };

    const MovedHome movedHome (home.getChildFile (juce::String::fromUTF8 ("Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m")));
    ASSERT_TRUE (movedHome.folder.getChildFile (".config").createDirectory());

    LumraAudioProcessor processor;
    const auto folder = PresetManager::getPresetDirectory();
    ASSERT_TRUE (folder.isAChildOf (movedHome.folder)) << folder.getFullPathName();

    const auto cafe = juce::String::fromUTF8 ("Caf\xc3\xa9");
    ASSERT_TRUE (folder.getChildFile (cafe + extension).replaceWithText (voicesTwenty));

    const juce::StringArray expected { cafe, "Default" };
    EXPECT_EQ (PresetManager::getPresetNames(), expected) << PresetManager::getPresetNames().joinIntoString (" | ");
    setPlain (processor, "voices", 1.0f);
    EXPECT_TRUE (processor.presetManager.loadPreset (cafe));
    EXPECT_EQ (plain (processor, "voices"), 20.0f);
}

TEST_F (PresetManagerTest, LoadingSetsNamedValuesResetsTheRestAndKeepsUnknownChildren)
{
    // Hand-written: other line ends, a comment, an entry without value, an unknown element.
    writePreset ("Hand Made",
                 "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<PARAMETERS>\n"
                 "    <PARAM id=\"voices\" value=\"12\"/>\n    <PARAM id=\"width\"/>\n"
                 "    <EXTRA id=\"mystery\" colour=\"teal\"/>\n</PARAMETERS>\n");

    LumraAudioProcessor processor;
    setAll (processor, changed);

    ASSERT_TRUE (processor.presetManager.loadPreset ("Hand Made"));

    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Hand Made");
    EXPECT_EQ (plain (processor, "voices"), 12.0f);
    expectAll (processor, defaults, "voices");

    processor.presetManager.savePreset ("Again");
    EXPECT_TRUE (
        presetFile ("Again").loadFileAsString().contains ("\r\n  <EXTRA id=\"mystery\" colour=\"teal\"/>\r\n"));
}

TEST_F (PresetManagerTest, AnotherRootTagLoadsItsValuesAndLeavesTheStateTypeAsItWas)
{
    // A shared preset written with a root of its own, naming every parameter, with an unknown child.
    std::string preset = "<LumraPreset>";
    for (const auto& v : changed)
        preset += "<PARAM id=\"" + std::string (v.id) + "\" value=\"" + juce::String (v.value).toStdString() + "\"/>";
    writePreset ("Shared", preset + "<EXTRA id=\"mystery\"/></LumraPreset>");

    LumraAudioProcessor neverLoadedIt;
    setPlain (neverLoadedIt, "voices", 20.0f);
    juce::MemoryBlock otherBlock;
    neverLoadedIt.getStateInformation (otherBlock);

    LumraAudioProcessor processor;
    ASSERT_TRUE (processor.presetManager.loadPreset ("Shared"));
    expectAll (processor, changed);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");

    processor.presetManager.savePreset ("After");
    const auto saved = presetFile ("After").loadFileAsString();
    EXPECT_TRUE (saved.contains ("\r\n\r\n<PARAMETERS>\r\n")) << saved;
    EXPECT_TRUE (saved.contains ("\r\n  <EXTRA id=\"mystery\"/>\r\n")) << saved;

    // The next start takes the state saved at quitting in, every value of it.
    juce::MemoryBlock ownBlock;
    processor.getStateInformation (ownBlock);
    LumraAudioProcessor restarted;
    restarted.setStateInformation (ownBlock.getData(), (int) ownBlock.getSize());
    expectAll (restarted, changed);

    // So is a state saved by a processor that never loaded that preset.
    processor.setStateInformation (otherBlock.getData(), (int) otherBlock.getSize());
    EXPECT_EQ (plain (processor, "voices"), 20.0f);
}

TEST_F (PresetManagerTest, ReadsUtf8WithOrWithoutByteOrderMarkAndUtf16WithOne)
{
    std::string utf16 = "\xff\xfe";
    for (const auto* c = voicesTwenty; *c != 0; ++c)
        utf16 += std::string { *c, '\0' };

    writePreset ("Plain", voicesTwenty);
    writePreset ("Marked", "\xef\xbb\xbf" + std::string (voicesTwenty));
    writePreset ("Wide", utf16);

    for (auto name : { "Plain", "Marked", "Wide" })
    {
        SCOPED_TRACE (name);
        LumraAudioProcessor processor;
        EXPECT_TRUE (processor.presetManager.loadPreset (name));
        EXPECT_EQ (plain (processor, "voices"), 20.0f);
    }
}

TEST_F (PresetManagerTest, FailedLoadsChangeNothing)
{
    LumraAudioProcessor processor;
    processor.presetManager.savePreset ("Before");
    setAll (processor, changed);

    writePreset ("Not Xml", "voices=20");
    writePreset ("Empty", "");
    writePreset ("Cut Short", "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>");
    writePreset ("Not Utf8", std::string (voicesTwenty) + "\xc3");
    writePreset ("Instruction", "<PARAMETERS>\n  <?pi?>\n  text\n</PARAMETERS>\n");
    writePreset ("Named Twice", "<PARAMETERS><PARAM id=\"voices\" value=\"20\" value=\"3\"/></PARAMETERS>");
    ASSERT_TRUE (presetFile ("Folder").getChildFile ("keep").create());
    ASSERT_TRUE (presetFolder.getChildFile (extension).replaceWithText (voicesTwenty));

    for (auto name : { "Missing",
                       "Not Xml",
                       "Empty",
                       "Cut Short",
                       "Not Utf8",
                       "Instruction",
                       "Named Twice",
                       "Folder",
                       ".xjlumrapreset" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (processor.presetManager.loadPreset (name));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Before");
        expectAll (processor, changed);
        EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");
    }
}

// A shared preset is a file from anywhere: one nested too deep would overflow the stack of JUCE's
// recursive readers, and one far too large is not read into memory at all.
TEST_F (PresetManagerTest, DeepOrOversizedFilesAreRefusedAndTheRestLoadAsBefore)
{
    const auto limit = ParameterTreeInput::maxElementDepth;
    const auto maxBytes = (size_t) ParameterTreeInput::maxPresetFileBytes;

    // White space between the elements makes a valid preset of any size.
    auto paddedTo = [] (size_t size)
    {
        const std::string head = "<PARAMETERS>", tail = "<PARAM id=\"voices\" value=\"20\"/></PARAMETERS>";
        return head + std::string (size - head.size() - tail.size(), ' ') + tail;
    };

    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
        int treeDepth;
    };

    const Case cases[] = {
        { "nested at the limit", nestedTree (limit), true, limit },
        { "nested one level above the limit", nestedTree (limit + 1), false, 0 },
        { "nested 20,000 levels", nestedTree (20000), false, 0 },
        { "nested 200,000 levels", nestedTree (200000), false, 0 },
        { "as large as the bound", paddedTo (maxBytes), true, 2 },
        { "one byte larger than the bound", paddedTo (maxBytes + 1), false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumraAudioProcessor processor;
        processor.presetManager.savePreset ("Before");
        setAll (processor, changed);
        const auto treeBefore = processor.parameters.copyState();
        writePreset ("Shared", c.bytes);

        EXPECT_EQ (processor.presetManager.loadPreset ("Shared"), c.loads);

        if (!c.loads)
        {
            EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Before");
            expectAll (processor, changed);
            EXPECT_TRUE (processor.parameters.copyState().isEquivalentTo (treeBefore));
            continue;
        }

        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Shared");
        EXPECT_EQ (plain (processor, "voices"), 20.0f);
        expectAll (processor, defaults, "voices");

        // Whatever the file held beyond the parameters is written back by the next save.
        processor.presetManager.savePreset ("Shared Again");
        LumraAudioProcessor other;
        ASSERT_TRUE (other.presetManager.loadPreset ("Shared Again"));
        EXPECT_TRUE (other.parameters.copyState().isEquivalentTo (processor.parameters.copyState()));
        EXPECT_EQ (treeDepth (other.parameters.state), c.treeDepth);
    }
}

TEST_F (PresetManagerTest, SavingFlushesCurrentValuesAndOverwrites)
{
    {
        LumraAudioProcessor processor;

        // No timer runs in the tests: only the save itself can bring these values into the file.
        setAll (processor, changed);
        processor.presetManager.savePreset ("Twice");
        setPlain (processor, "voices", 20.0f);
        processor.presetManager.savePreset ("Twice");
        processor.presetManager.savePreset ("Default");
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");
    }

    EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ("Default", "Twice"));

    for (auto name : { "Twice", "Default" })
    {
        SCOPED_TRACE (name);
        LumraAudioProcessor processor;
        ASSERT_TRUE (processor.presetManager.loadPreset (name));
        EXPECT_EQ (plain (processor, "voices"), 20.0f);
        expectAll (processor, changed, "voices");
    }
}

// A save either lands whole or leaves every file as it was, byte for byte, with nothing left
// behind; either way the typed name becomes the current one.
TEST_F (PresetManagerTest, AFailedWriteLeavesEveryFileAsItWasAndStillTakesTheName)
{
    struct Case
    {
        const char* why;
        juce::String name;
        bool overAnOlderPreset;
        bool fullDisk;
        bool sprawlingStateLoaded = false;
    };

    const Case cases[] = {
        { "a full disk, over an older preset", "Lead", true, true },
        { "a full disk, a new name", "Fresh", false, true },
        { "a folder in the way", "Folder", false, false },
        { "an empty folder in the way", "Empty Folder", false, false },
        { "a name one byte too long for the file system", juce::String::repeatedString ("n", 242), false, false },
        { "a document larger than a preset may be, over an older preset", "Lead", true, false, true },
    };

    LumraAudioProcessor processor;
    ASSERT_TRUE (presetFile ("Folder").getChildFile ("keep").create());
    ASSERT_TRUE (presetFile ("Empty Folder").createDirectory());

    // A preset of about 41 KB whose unknown child holds 10,000 empty elements 250 levels down. It
    // loads, but the writer indents each of those elements by two spaces a level and ends its line
    // with CR LF, so saving the state it leaves takes about 5 MB.
    std::string sprawling = "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>";
    for (int level = 2; level < 250; ++level)
        sprawling += "<SPRAWL>";
    for (int i = 0; i < 10000; ++i)
        sprawling += "<LEAF/>";
    for (int level = 2; level < 250; ++level)
        sprawling += "</SPRAWL>";
    writePreset ("Sprawling", sprawling + "</PARAMETERS>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);

        if (c.overAnOlderPreset)
        {
            setAll (processor, changed);
            processor.presetManager.savePreset (c.name);
        }

        if (c.sprawlingStateLoaded)
        {
            ASSERT_TRUE (processor.presetManager.loadPreset ("Sprawling"));
            ASSERT_GT (savedDocumentBytes (processor), ParameterTreeInput::maxPresetFileBytes);
        }

        juce::MemoryBlock olderBytes;
        presetFile (c.name).loadFileAsData (olderBytes);
        const auto before = FileTreeListing::everythingUnder (presetFolder);
        const auto namesBefore = PresetManager::getPresetNames();
        setPlain (processor, "voices", 20.0f);

        {
            const auto limit = FileWriteLimit::onlyIf (c.fullDisk, startOfAPresetFile);
            processor.presetManager.savePreset (c.name);
        }

        EXPECT_EQ (FileTreeListing::everythingUnder (presetFolder), before);
        EXPECT_EQ (PresetManager::getPresetNames(), namesBefore);
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), c.name);
        EXPECT_FALSE (processor.presetManager.isCurrentPresetStored());

        if (c.overAnOlderPreset)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (presetFile (c.name).loadFileAsData (bytes));
            EXPECT_EQ (bytes, olderBytes);

            LumraAudioProcessor other;
            ASSERT_TRUE (other.presetManager.loadPreset (c.name));
            expectAll (other, changed);
        }

        if (c.sprawlingStateLoaded)
            processor.parameters.state.removeChild (processor.parameters.state.getChildWithName ("SPRAWL"), nullptr);
    }

    // The next save that lands is whole, and the name stands for its file again.
    processor.presetManager.savePreset ("Lead");
    EXPECT_TRUE (processor.presetManager.isCurrentPresetStored());
    LumraAudioProcessor other;
    ASSERT_TRUE (other.presetManager.loadPreset ("Lead"));
    EXPECT_EQ (plain (other, "voices"), 20.0f);
}

// A save writes only what loads back: a document exactly as large as a preset file may be lands,
// and one byte more is a failed save that leaves the older file as it was.
TEST_F (PresetManagerTest, ASaveWritesOnlyWhatLoadsBack)
{
    const auto maxBytes = ParameterTreeInput::maxPresetFileBytes;
    LumraAudioProcessor processor;
    setAll (processor, changed);
    processor.presetManager.savePreset ("Large");
    juce::MemoryBlock olderBytes;
    ASSERT_TRUE (presetFile ("Large").loadFileAsData (olderBytes));

    // An unknown child with one attribute: each character of its text adds one byte to the document.
    auto pad = juce::ValueTree ("PAD").setProperty ("text", "", nullptr);
    processor.parameters.state.appendChild (pad, nullptr);

    const auto unpadded = savedDocumentBytes (processor);

    struct Case
    {
        const char* what;
        juce::int64 documentBytes;
        bool lands;
    };

    for (const auto& c : { Case { "one byte larger than a preset may be", maxBytes + 1, false },
                           Case { "as large as a preset may be", maxBytes, true } })
    {
        SCOPED_TRACE (c.what);
        const auto textLength = (int) (c.documentBytes - unpadded);
        pad.setProperty ("text", juce::String::repeatedString ("x", textLength), nullptr);
        ASSERT_EQ (savedDocumentBytes (processor), c.documentBytes);

        processor.presetManager.savePreset ("Large");
        EXPECT_EQ (processor.presetManager.isCurrentPresetStored(), c.lands);
        EXPECT_EQ (FileTreeListing::everythingUnder (presetFolder).size(), 2) << "Default, Large, no leftover";

        LumraAudioProcessor other;
        ASSERT_TRUE (other.presetManager.loadPreset ("Large"));
        expectAll (other, changed);

        if (c.lands)
        {
            EXPECT_EQ (presetFile ("Large").getSize(), c.documentBytes);
            EXPECT_EQ (other.parameters.state.getChildWithName ("PAD")["text"].toString().length(), textLength);
        }
        else
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (presetFile ("Large").loadFileAsData (bytes));
            EXPECT_EQ (bytes, olderBytes);
        }
    }
}

// Every name that fits in one file name saves, and only into the preset folder: the new contents
// wait in the folder itself, under a name of their own, not beside the working directory or in HOME.
TEST_F (PresetManagerTest, NamesThatFitOneFileNameSaveInTheFolderAndNowhereElse)
{
    // 241 bytes and the extension's 14 make the longest file name the file system holds.
    const juce::String names[] = {
        "Plain",
        "~Lead",
        "~",
        juce::String::repeatedString ("n", 241),
        juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 120) + "n",
    };

    LumraAudioProcessor processor;
    setAll (processor, changed);
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 12) + "... (" + juce::String (name.getNumBytesAsUTF8()) + " bytes)");
        const auto before = FileTreeListing::everythingUnder (presetFolder);

        CreationWatch watch ({ workingDirectory,
                               home.getFullPathName().toStdString(),
                               home.getChildFile (".config").getFullPathName().toStdString(),
                               appFolder.getFullPathName().toStdString() });
        processor.presetManager.savePreset (name);
        EXPECT_EQ (watch.takeCreated(), std::vector<std::string>()) << "created outside the preset folder";

        EXPECT_TRUE (processor.presetManager.isCurrentPresetStored());
        EXPECT_TRUE (presetFile (name).existsAsFile());
        EXPECT_EQ (FileTreeListing::everythingUnder (presetFolder).size(), before.size() + 1) << "no leftover";
        EXPECT_TRUE (PresetManager::getPresetNames().contains (name));

        LumraAudioProcessor other;
        ASSERT_TRUE (other.presetManager.loadPreset (name));
        expectAll (other, changed);
    }
}

// Every entry the list shows loads, and no entry makes a load wait: a FIFO blocks whoever opens
// it for reading until a writer comes, so it must never be opened.
TEST_F (PresetManagerTest, ListsOnlyWhatLoadsAndNoLoadWaits)
{
    LumraAudioProcessor processor;
    const auto folder = presetFolder.getFullPathName().toStdString() + "/";
    writePreset ("Plain", voicesTwenty);
    writePreset ("Swapped", voicesTwenty);
    writePreset ("Empty", "");
    ASSERT_TRUE (presetFolder.getChildFile (extension).replaceWithText (voicesTwenty));
    ASSERT_EQ (symlink ((folder + "Plain.xjlumrapreset").c_str(), (folder + "Link.xjlumrapreset").c_str()), 0);
    ASSERT_EQ (symlink ((folder + "Nothing").c_str(), (folder + "Dangling.xjlumrapreset").c_str()), 0);
    ASSERT_EQ (mkfifo ((folder + "Fifo.xjlumrapreset").c_str(), 0644), 0);

    // Names that are no valid UTF-8, so that no name in the list can lead back to them: JUCE 8
    // takes Latin-1 "Caf\xe9" for valid, JUCE 7 an overlong "A", and JUCE's own listing of
    // Latin-1 "\xc0 la carte" writes past the end of the string it makes of it.
    for (auto fileName : { "Caf\xe9", "\xc1\x81", "\xc0 la carte" })
        std::ofstream (folder + fileName + ".xjlumrapreset") << voicesTwenty;

    EXPECT_EQ (PresetManager::getPresetNames(), juce::StringArray ({ "Default", "Link", "Plain", "Swapped" }))
        << PresetManager::getPresetNames().joinIntoString (" | ");

    // A FIFO put where a listed preset was, after the listing.
    ASSERT_EQ (unlink ((folder + "Swapped.xjlumrapreset").c_str()), 0);
    ASSERT_EQ (mkfifo ((folder + "Swapped.xjlumrapreset").c_str(), 0644), 0);

    struct Case
    {
        const char* name;
        bool loads;
        float voicesAfterwards;
    };

    const Case cases[] = {
        { "Default", true, defaultOf ("voices") },
        { "Link", true, 20.0f },
        { "Plain", true, 20.0f },
        { "Swapped", false, 1.0f },
        { "Fifo", false, 1.0f },
        { "Dangling", false, 1.0f },
        { "Empty", false, 1.0f },
        { "", false, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPlain (processor, "voices", 1.0f);

        // On a separate thread, so that a load that waits shows as a time-out instead of a hang.
        auto load = std::async (std::launch::async, [&] { return processor.presetManager.loadPreset (c.name); });

        if (load.wait_for (std::chrono::seconds (5)) == std::future_status::timeout)
        {
            ADD_FAILURE() << "the load waits";

            // A writer that comes and goes releases the waiting reader.
            for (auto fifo : { "Fifo", "Swapped" })
                if (const auto writer = open ((folder + fifo + ".xjlumrapreset").c_str(), O_WRONLY | O_NONBLOCK);
                    writer >= 0)
                    close (writer);
        }

        EXPECT_EQ (load.get(), c.loads);
        EXPECT_EQ (plain (processor, "voices"), c.voicesAfterwards);
    }
}

// A save replaces what stands under the name: over a link, the link becomes a preset of its own
// and the file it led to stays as it was.
TEST_F (PresetManagerTest, SavingOverALinkReplacesTheLinkAndLeavesItsTarget)
{
    LumraAudioProcessor processor;
    const auto folder = presetFolder.getFullPathName().toStdString() + "/";
    writePreset ("Target", voicesTwenty);
    ASSERT_EQ (symlink ((folder + "Target.xjlumrapreset").c_str(), (folder + "Link.xjlumrapreset").c_str()), 0);
    ASSERT_TRUE (processor.presetManager.loadPreset ("Link"));

    setAll (processor, changed);
    processor.presetManager.savePreset ("Link");

    EXPECT_TRUE (processor.presetManager.isCurrentPresetStored());
    EXPECT_FALSE (presetFile ("Link").isSymbolicLink());
    EXPECT_EQ (presetFile ("Target").loadFileAsString(), voicesTwenty);

    LumraAudioProcessor other;
    ASSERT_TRUE (other.presetManager.loadPreset ("Link"));
    expectAll (other, changed);
}

TEST_F (PresetManagerTest, UnusualButPlainNamesStayInsideTheFolder)
{
    LumraAudioProcessor processor;

    for (auto name : { "My Preset ",
                       " leading",
                       "..Dots",
                       "a~b",
                       "a.b",
                       "\xc3\x9cnic\xc3\xb8"
                       "de \xe2\x99\xaa" })
    {
        const auto utf8Name = juce::String::fromUTF8 (name);
        SCOPED_TRACE (name);

        processor.presetManager.savePreset (utf8Name);
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), utf8Name);
        EXPECT_TRUE (presetFile (utf8Name).existsAsFile());
        EXPECT_EQ (presetFile (utf8Name).getParentDirectory(), presetFolder);
        EXPECT_TRUE (PresetManager::getPresetNames().contains (utf8Name));

        processor.presetManager.savePreset ("Elsewhere");
        EXPECT_TRUE (processor.presetManager.loadPreset (utf8Name));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), utf8Name);
    }
}

// On Linux only "/" separates folders: every other name is a file name of its own, and a file
// that the list shows must load, whatever getChildFile would have made of its name.
TEST_F (PresetManagerTest, NamesThatLookLikePathsElsewhereListLoadAndSaveInsideTheFolder)
{
    const juce::String names[] = { "a\\b", "Back\\Slash\\", "~Mine", "~", ".", "..", "...", "~root", ".~" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto file = presetFile (name);
        ASSERT_EQ (file.getParentDirectory(), presetFolder);
        ASSERT_EQ (file.getFileName(), name + extension);
        EXPECT_EQ (PresetManager::getPresetFile (name).getFullPathName(), file.getFullPathName());

        // Written by another program: listed under its name, and loads every value. Not through
        // XmlElement::writeTo: its temporary file for "~Mine" lands in the working directory, which
        // a test running beside this one watches.
        {
            LumraAudioProcessor donor;
            setAll (donor, changed);
            writePreset (name, donor.parameters.copyState().createXml()->toString().toStdString());
        }

        LumraAudioProcessor processor;
        EXPECT_TRUE (PresetManager::getPresetNames().contains (name));
        ASSERT_TRUE (processor.presetManager.loadPreset (name));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);
        expectAll (processor, changed);

        // Saved under that name: the one new file under HOME is that file, and the list finds it.
        ASSERT_TRUE (file.deleteFile());
        const auto entriesBefore = everythingUnderHome().size();
        setPlain (processor, "voices", 20.0f);
        processor.presetManager.savePreset (name);

        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (everythingUnderHome().size(), entriesBefore + 1);
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);
        EXPECT_TRUE (PresetManager::getPresetNames().contains (name));

        LumraAudioProcessor other;
        ASSERT_TRUE (other.presetManager.loadPreset (name));
        EXPECT_EQ (plain (other, "voices"), 20.0f);
        expectAll (other, changed, "voices");

        ASSERT_TRUE (file.deleteFile());
    }
}

// A name holding "/" (or an empty one) is no file name in the folder: a save writes nothing
// anywhere but, like any failed write, takes the name; a load reads nothing.
TEST_F (PresetManagerTest, NamesHoldingASeparatorWriteAndReadNothing)
{
    LumraAudioProcessor processor;
    ASSERT_TRUE (presetFolder.getChildFile ("Sub").createDirectory());
    setAll (processor, changed);

    const juce::String names[] = {
        "",
        "/",
        "Trailing/",
        "../Escaped",
        "Sub/../../Escaped",
        "Sub/Inner",
        "Lead/Bright",
        home.getChildFile ("Escaped").getFullPathName(),
        "~/Escaped",
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (PresetManager::getPresetFile (name).getFullPathName(), juce::String());

        const auto before = everythingUnderHome();
        processor.presetManager.savePreset (name);
        EXPECT_EQ (everythingUnderHome(), before);
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), name);

        // A valid preset waiting where the name would lead as a path is still not read.
        const auto target = presetFolder.getChildFile (name + extension);
        if (target.getFullPathName().startsWith (home.getFullPathName()))
        {
            ASSERT_TRUE (target.getParentDirectory().createDirectory());
            ASSERT_TRUE (target.replaceWithText (voicesTwenty));
        }

        processor.presetManager.savePreset ("Before");
        EXPECT_FALSE (processor.presetManager.loadPreset (name));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Before");
        expectAll (processor, changed);
    }
}
