// Helpers for tests/e2e/end-to-end.sh: everything the script needs that a shell cannot do,
// built on JUCE so that the app's own file formats are read and written by the same code.
//
//   LumraE2ETool tone FILE FREQUENCY SECONDS           writes the test tone (stereo, 48 kHz)
//   LumraE2ETool settings FILE [ID=VALUE ...]         writes the wrapper's settings (JACK,
//                                                      unmuted) and, with values, a saved state
//   LumraE2ETool nested-settings FILE DEPTH [ID=VALUE ...]
//                                                      the same, with a saved state whose tree is
//                                                      nested DEPTH levels deep
//   LumraE2ETool state FILE [ID=VALUE ...]            decodes and checks the saved state and
//                                                      compares it with the values given
//   LumraE2ETool value FILE KEY                       prints one settings value
//   LumraE2ETool audio RECORDING TONE FREQUENCY default|triad
//                                                      checks a recording; exit status 3 means
//                                                      the recording itself is damaged
//   LumraE2ETool screenshot PNG                       checks the window's size and colours

#include "RecordingCheck.h"
#include "ScreenshotCheck.h"
#include "StandaloneSettings.h"

#include <iostream>

namespace
{
constexpr int exitPassed = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int exitDamagedRecording = 3;

constexpr double sampleRate = 48000.0;
constexpr double leadingSilence = 1.5;

void print (const juce::String& line) { std::cout << line << std::endl; }

void printReport (const juce::StringArray& report)
{
    for (const auto& line : report)
        print ("  " + line);
}

bool parseValues (const juce::StringArray& args, int first, StandaloneSettings::ParameterValues& values)
{
    for (int i = first; i < args.size(); ++i)
    {
        const auto id = args[i].upToFirstOccurrenceOf ("=", false, false);
        const auto value = args[i].fromFirstOccurrenceOf ("=", false, false);
        if (id.isEmpty() || !args[i].contains ("=") || !value.containsOnly ("0123456789.-"))
        {
            std::cerr << "not an ID=VALUE pair: " << args[i] << std::endl;
            return false;
        }
        values[id] = value.getDoubleValue();
    }
    return true;
}

int writeTone (const juce::StringArray& args)
{
    juce::String error;
    if (!RecordingCheck::writeSungTone (juce::File (args[2]),
                                        args[3].getDoubleValue(),
                                        args[4].getDoubleValue(),
                                        leadingSilence,
                                        sampleRate,
                                        error))
    {
        print ("FAIL: " + error);
        return exitFailed;
    }
    return exitPassed;
}

int writeSettings (const juce::StringArray& args, bool nested)
{
    StandaloneSettings::ParameterValues values;
    const auto depth = nested ? args[3].getIntValue() : 0;
    if ((nested && depth < 1) || !parseValues (args, nested ? 4 : 3, values))
        return exitUsage;

    const auto state = nested ? StandaloneSettings::encodeNestedState (values, depth)
                              : (values.empty() ? juce::String() : StandaloneSettings::encodeState (values));

    juce::String error;
    if (!StandaloneSettings::write (juce::File (args[2]), state, error))
    {
        print ("FAIL: " + error);
        return exitFailed;
    }
    return exitPassed;
}

int checkState (const juce::StringArray& args)
{
    StandaloneSettings::ParameterValues expected, saved;
    if (!parseValues (args, 3, expected))
        return exitUsage;

    juce::String error;
    if (!StandaloneSettings::readState (juce::File (args[2]), saved, error))
    {
        print ("FAIL: saved state: " + error);
        return exitFailed;
    }

    juce::StringArray listing;
    for (const auto& [id, value] : saved)
        listing.add (id + "=" + juce::String (value));
    print ("  saved state: VC2! block, parameter tree " + listing.joinIntoString (" "));

    auto ok = true;
    for (const auto& [id, value] : expected)
    {
        const auto found = saved.find (id);
        if (found == saved.end() || std::abs (found->second - value) > 1.0e-4)
        {
            print ("FAIL: saved state: \"" + id + "\" is " +
                   (found == saved.end() ? juce::String ("missing") : juce::String (found->second)) + ", expected " +
                   juce::String (value));
            ok = false;
        }
    }
    return ok ? exitPassed : exitFailed;
}

int checkAudio (const juce::StringArray& args)
{
    const auto mode = args[5];
    if (mode != "default" && mode != "triad")
        return exitUsage;

    juce::StringArray report;
    const auto outcome = RecordingCheck::check (juce::File (args[2]),
                                                juce::File (args[3]),
                                                args[4].getDoubleValue(),
                                                mode == "default" ? RecordingCheck::Expectation::sungPitchLevelMatched
                                                                  : RecordingCheck::Expectation::triadOnE4,
                                                report);
    printReport (report);

    switch (outcome)
    {
        case RecordingCheck::Outcome::passed:
            return exitPassed;
        case RecordingCheck::Outcome::damaged:
            return exitDamagedRecording;
        case RecordingCheck::Outcome::failed:
            break;
    }
    return exitFailed;
}

int checkScreenshot (const juce::StringArray& args)
{
    juce::StringArray report;
    const auto ok = ScreenshotCheck::check (juce::File (args[2]), report);
    printReport (report);
    return ok ? exitPassed : exitFailed;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[1];
    const auto count = args.size();

    if (command == "tone" && count == 5)
        return writeTone (args);
    if (command == "settings" && count >= 3)
        return writeSettings (args, false);
    if (command == "nested-settings" && count >= 4)
        return writeSettings (args, true);
    if (command == "state" && count >= 3)
        return checkState (args);
    if (command == "value" && count == 4)
    {
        print (StandaloneSettings::readValue (juce::File (args[2]), args[3]));
        return exitPassed;
    }
    if (command == "audio" && count == 6)
        return checkAudio (args);
    if (command == "screenshot" && count == 3)
        return checkScreenshot (args);

    std::cerr << "usage: LumraE2ETool tone|settings|nested-settings|state|value|audio|screenshot ... (see the source)"
              << std::endl;
    return exitUsage;
}
