#pragma once

#include "editor/Section.h"
#include "processor/LumraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Helpers shared by the editor tests: message pumping, parameter access, the editor's
    component tree (reached through the children, as a host or a screen reader sees it), and
    colour comparisons for rendered pictures. */
namespace EditorTestSupport
{
/** Runs the message loop for about the given time, delivering async notifications and clicks. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the timeout passes; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

float plainValue (LumraAudioProcessor& processor, const juce::String& parameterId);
void setPlainValue (LumraAudioProcessor& processor, const juce::String& parameterId, float plainValue);

/** Which parameters a control drives: moves the control's knob or box to another value and
    returns the IDs of every parameter that changed, then moves it back. */
juce::StringArray parametersDrivenBy (juce::Component& control, LumraAudioProcessor& processor);

/** True when every channel of a is within tolerance of b's. */
bool isNear (juce::Colour a, juce::Colour b, int tolerance = 2);

/** Empties the preset folder of the test's own HOME. */
void clearPresetFolder();

/** A processor with an editor opened the way a host opens it. */
struct OpenEditor
{
    OpenEditor();
    ~OpenEditor();

    /** Closes the editor the way a host does; the processor lives on. */
    void close();

    juce::Component& content() const;
    juce::Label& titleLabel() const;
    juce::Label& subtitleLabel() const;
    juce::ComboBox& presetBox() const;
    juce::TextButton& saveButton() const;
    Section& section (int index) const;

    LumraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace EditorTestSupport
