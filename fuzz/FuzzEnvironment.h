#pragma once

#include "processor/LumraAudioProcessor.h"

#include <vector>

/** What every fuzz target shares: a private home folder, JUCE's singletons, and one processor
    that each input starts from afresh. */
namespace FuzzEnvironment
{
/** Points HOME and XDG_CONFIG_HOME at a new temporary folder (removed at exit) and starts JUCE.
    Call it from LLVMFuzzerInitialize, before anything asks JUCE for a path. */
void setUp();

/** The processor, back at a fresh state: every parameter at its default, root type "PARAMETERS",
    preset name "Default". Its preset folder and "Default" file exist. */
LumraAudioProcessor& freshProcessor();

/** Stops the run (a crash for the fuzzer) unless every parameter holds a value inside its range,
    whole for the stepped ones, with a normalised value inside 0..1. */
void checkParametersValid (LumraAudioProcessor& processor);

/** What a round trip through the processor's own saved forms must keep: the tree's type, its
    number of children and every parameter's plain value. (Value texts may differ in their last
    digits: a number is written with just enough digits for a float.) */
struct Snapshot
{
    juce::String type;
    int children = 0;
    std::vector<float> values;

    bool operator== (const Snapshot& other) const
    {
        return type == other.type && children == other.children && values == other.values;
    }
};

Snapshot snapshot (LumraAudioProcessor& processor);

/** Stops the run unless the condition holds; the message says which property broke. */
void check (bool condition, const char* what);
} // namespace FuzzEnvironment
