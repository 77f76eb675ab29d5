/*
 * Gives every fuzz input the same starting point. setUp() makes a temporary folder, points HOME
 * and XDG_CONFIG_HOME at it and arranges for it to be removed at exit. It then builds the one
 * shared session. The session starts JUCE, then the processor, and records the processor's initial
 * state tree. freshProcessor() puts that tree back and loads the "Default" preset. check() aborts
 * with a message, which the fuzzer counts as a crash.
 */
#include "FuzzEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string& homeFolder()
{
    // This stays empty until setUp() names the folder. An empty string makes removeHomeFolder() do
    // nothing.
    static std::string folder;
    return folder;
}

void removeHomeFolder()
{
    std::error_code ignored;
    if (!homeFolder().empty())
        std::filesystem::remove_all (homeFolder(), ignored);
}

struct Session
{
    // Members are built in declaration order, so JUCE is started before the processor and
    // freshTree captures the processor's untouched state.
    juce::ScopedJuceInitialiser_GUI juce;
    LumraAudioProcessor processor;
    juce::ValueTree freshTree { processor.parameters.copyState() };
};

Session& getSession()
{
    static Session session;
    return session;
}
} // namespace

namespace FuzzEnvironment
{
void setUp()
{
    namespace fs = std::filesystem;
    auto tempTemplate = (fs::temp_directory_path() / "lumra-fuzz-home-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the template in place. It returns null on failure, and then
    // nothing can run.
    if (mkdtemp (tempTemplate.data()) == nullptr)
        std::abort();

    homeFolder() = tempTemplate;
    fs::create_directories (fs::path (tempTemplate) / ".config");
    setenv ("HOME", tempTemplate.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (fs::path (tempTemplate) / ".config").c_str(), 1);
    std::atexit (removeHomeFolder);

    // The session is built after the atexit registration, so at exit it is destroyed before
    // removeHomeFolder runs.
    getSession();
}

LumraAudioProcessor& freshProcessor()
{
    auto& session = getSession();
    auto& processor = session.processor;
    // Handing over a copy keeps freshTree unchanged for the next input.
    processor.parameters.replaceState (session.freshTree.createCopy());
    processor.presetManager.loadPreset ("Default");
    check (processor.presetManager.getCurrentPresetName() == "Default", "Default preset loads");
    return processor;
}

void checkParametersValid (LumraAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        check (ranged != nullptr, "every parameter is ranged");

        const auto& range = ranged->getNormalisableRange();
        const auto plain = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto normalised = p->getValue();

        check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "plain value inside its range");
        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value inside 0..1");

        // An interval of 1 or more marks a stepped parameter, whose plain value must be a whole
        // number.
        if (range.interval >= 1.0f)
            check (plain == std::floor (plain), "stepped value is whole");
    }
}

Snapshot snapshot (LumraAudioProcessor& processor)
{
    Snapshot result;
    const auto tree = processor.parameters.copyState();
    result.type = tree.getType().toString();
    result.children = tree.getNumChildren();

    // Parameters that are not ranged are skipped here. checkParametersValid aborts on them
    // instead.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.values.push_back (processor.parameters.getRawParameterValue (ranged->paramID)->load());

    return result;
}

void check (bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
} // namespace FuzzEnvironment
