#pragma once

#include "processor/LumraAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

// Reading and setting the processor's parameters in plain units, as a host or a control does,
// and checking a whole set of them at once.
namespace ParameterStateHelpers
{
struct PlainValue
{
    const char* id;
    float value;
};

// The defaults of the parameter table, in declaration order.
inline const PlainValue defaults[] = {
    { "voices", 5.0f }, { "width", 0.6f },   { "timing", 8.0f },   { "lowOctave", 0.25f }, { "voicesMix", 1.0f },
    { "chorus", 0.3f }, { "reverb", 0.25f }, { "feedback", 0.2f }, { "tone", 0.0f },       { "characterMix", 1.0f },
    { "key", 0.0f },    { "scale", 0.0f },   { "chord", 3.0f },    { "harmonyMix", 0.0f },
};

// A value away from the default for every parameter, each on its parameter's step.
inline const PlainValue changed[] = {
    { "voices", 12.0f },   { "width", 0.125f },       { "timing", 17.5f },  { "lowOctave", 0.875f },
    { "voicesMix", 0.5f }, { "chorus", 0.75f },       { "reverb", 0.625f }, { "feedback", 0.375f },
    { "tone", -0.5f },     { "characterMix", 0.25f }, { "key", 7.0f },      { "scale", 3.0f },
    { "chord", 1.0f },     { "harmonyMix", 0.25f },
};

inline float plain (LumraAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void setPlain (LumraAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

template <size_t N>
void setAll (LumraAudioProcessor& processor, const PlainValue (&values)[N])
{
    for (const auto& v : values)
        setPlain (processor, v.id, v.value);
}

// Every parameter of the list holds its value, apart from the one named by except.
template <size_t N>
void expectAll (LumraAudioProcessor& processor, const PlainValue (&values)[N], const char* except = "")
{
    for (const auto& v : values)
    {
        if (juce::String (v.id) != except)
        {
            EXPECT_NEAR (plain (processor, v.id), v.value, 1.0e-6f) << v.id;
        }
    }
}

// How the levels of a nested document are written: each opens with `open` and closes with
// `close`, and `before` and `after` stand inside the root around the whole chain.
struct Chain
{
    std::string open = "<EXTRA>";
    std::string close = "</EXTRA>";
    std::string before {};
    std::string after {};
};

// A parameter tree that sets "voices" to 20 and holds a chain of unknown elements that makes the
// document `depth` levels deep, its root being the first. Built in a loop: a test must not itself
// recurse over a document that deep.
inline std::string nestedTree (int depth, const Chain& chain = {})
{
    std::string text = "<PARAMETERS><PARAM id=\"voices\" value=\"20\"/>" + chain.before;
    text.reserve (text.size() + (size_t) depth * (chain.open.size() + chain.close.size()) + chain.after.size() + 16);

    for (int level = 2; level <= depth; ++level)
        text += chain.open;

    for (int level = 2; level <= depth; ++level)
        text += chain.close;

    return text + chain.after + "</PARAMETERS>";
}

// The number of levels of a tree, its root being the first, counted without recursion.
inline int treeDepth (const juce::ValueTree& root)
{
    std::vector<std::pair<juce::ValueTree, int>> pending { { root, 1 } };
    int deepest = 0;

    while (!pending.empty())
    {
        const auto [tree, level] = pending.back();
        pending.pop_back();
        deepest = std::max (deepest, level);

        for (const auto& child : tree)
            pending.emplace_back (child, level + 1);
    }

    return deepest;
}

inline float defaultOf (const char* id)
{
    for (const auto& v : defaults)
        if (juce::String (v.id) == id)
            return v.value;

    ADD_FAILURE() << "no parameter " << id;
    return NAN;
}
} // namespace ParameterStateHelpers
