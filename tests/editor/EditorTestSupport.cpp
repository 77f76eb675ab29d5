/*
 * Gives the editor tests a way to run the JUCE message loop, read and write parameters in plain
 * units, find which parameters a control moves, compare colours channel by channel, empty the
 * preset folder and open an editor as a host would. OpenEditor builds its processor first and the
 * editor from it, since the processor member is declared first. The accessors then walk the
 * editor's tree by child index: one content child, then the title, the subtitle, the preset box,
 * the Save button and the sections. The destructor calls close before the processor is destroyed.
 */
#include "EditorTestSupport.h"

namespace EditorTestSupport
{
void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // Deadline on the millisecond counter. The condition is tested before the clock, so a
    // condition that already holds returns true at once without pumping.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpMessages (10);
    }

    return true;
}

float plainValue (LumraAudioProcessor& processor, const juce::String& parameterId)
{
    return processor.parameters.getRawParameterValue (parameterId)->load();
}

void setPlainValue (LumraAudioProcessor& processor, const juce::String& parameterId, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (parameterId);
    // setValueNotifyingHost takes a 0..1 value, so the plain value first goes through the
    // parameter's own range conversion.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::StringArray parametersDrivenBy (juce::Component& control, LumraAudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();

    juce::Array<float> before;
    for (auto* parameter : parameters)
        before.add (parameter->getValue());

    std::function<void()> restore;

    for (auto* child : control.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            const auto original = slider->getValue();
            // Jumps to whichever end lies farther from the current value, to make the move as
            // large as it can be. Example: in a 0..30 range at 8, the midpoint is 15 and 8 is
            // below it, so the target is 30.
            const auto target = original > (slider->getMinimum() + slider->getMaximum()) * 0.5 ? slider->getMinimum()
                                                                                               : slider->getMaximum();
            // The synchronous notification lets the slider's listeners write the parameter before
            // the comparison below.
            slider->setValue (target, juce::sendNotificationSync);
            restore = [slider, original] { slider->setValue (original, juce::sendNotificationSync); };
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
        {
            const auto original = box->getSelectedItemIndex();
            // Index 0 goes to the last item and any other index goes to the first, so the
            // selection changes whenever the box has two or more items.
            box->setSelectedItemIndex (original == 0 ? box->getNumItems() - 1 : 0, juce::sendNotificationSync);
            restore = [box, original] { box->setSelectedItemIndex (original, juce::sendNotificationSync); };
        }
    }

    juce::StringArray changed;
    for (int i = 0; i < parameters.size(); ++i)
        // "differs" spelt without != on floats, which JUCE 8's warning flags flag
        if (parameters[i]->getValue() < before[i] || parameters[i]->getValue() > before[i])
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
                changed.add (withId->paramID);

    // Put back only after the comparison, so the caller gets the control and its parameter as they
    // were.
    if (restore)
        restore();

    return changed;
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance &&
           std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

void clearPresetFolder()
{
    // Only ever the temporary HOME that the test main sets up.
    jassert (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().contains ("lumra-test-home"));
    PresetManager::getPresetDirectory().deleteRecursively();
}

OpenEditor::OpenEditor()
    : editor (processor.createEditorIfNeeded())
{
}

OpenEditor::~OpenEditor() { close(); }

void OpenEditor::close()
{
    if (editor != nullptr)
    {
        // The processor is told before the editor is deleted, the order a host uses. A second call
        // finds editor null and does nothing.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

// Each accessor reaches its child by a fixed index. The reference dynamic_cast throws
// std::bad_cast if the child at that index has another type.
juce::Component& OpenEditor::content() const { return *editor->getChildComponent (0); }
juce::Label& OpenEditor::titleLabel() const { return dynamic_cast<juce::Label&> (*content().getChildComponent (0)); }
juce::Label& OpenEditor::subtitleLabel() const { return dynamic_cast<juce::Label&> (*content().getChildComponent (1)); }
juce::ComboBox& OpenEditor::presetBox() const
{
    return dynamic_cast<juce::ComboBox&> (*content().getChildComponent (2));
}
juce::TextButton& OpenEditor::saveButton() const
{
    return dynamic_cast<juce::TextButton&> (*content().getChildComponent (3));
}
Section& OpenEditor::section (int index) const
{
    return dynamic_cast<Section&> (*content().getChildComponent (4 + index));
}
} // namespace EditorTestSupport
