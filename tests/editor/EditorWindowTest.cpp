#include "editor/LumraAudioProcessorEditor.h"
#include "processor/LumraAudioProcessor.h"

#include <gtest/gtest.h>

TEST (EditorWindow, HasTheFixedSize)
{
    LumraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    EXPECT_EQ (editor->getWidth(), 1150);
    EXPECT_EQ (editor->getHeight(), 259);

    processor.editorBeingDeleted (editor.get());
}
