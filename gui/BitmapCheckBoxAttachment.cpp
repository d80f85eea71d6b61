#include "gui/BitmapCheckBoxAttachment.h"

namespace vk
{
BitmapCheckBoxAttachment::BitmapCheckBoxAttachment (juce::AudioProcessorValueTreeState& s,
                                                    const juce::String& id,
                                                    BitmapCheckBox& box)
    : state (s), paramID (id), checkBox (box), parameter (s.getParameter (id))
{
    state.addParameterListener (paramID, this);
    updateCheckBox();

    checkBox.onChange = [this] (bool isOn)
    {
        if (auto* param = state.getParameter (paramID))
        {
            // A gesture around the change lets hosts record it as automation.
            param->beginChangeGesture();
            param->setValueNotifyingHost (isOn ? 1.0f : 0.0f);
            param->endChangeGesture();
        }
    };
}

BitmapCheckBoxAttachment::~BitmapCheckBoxAttachment()
{
    // Once removed, the tree makes no further calls, so no new update can be posted.
    state.removeParameterListener (paramID, this);
    cancelPendingUpdate();
    checkBox.onChange = nullptr;
}

void BitmapCheckBoxAttachment::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID != paramID)
        return;

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstanceWithoutCreating()->isThisTheMessageThread())
    {
        cancelPendingUpdate();
        updateCheckBox();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void BitmapCheckBoxAttachment::handleAsyncUpdate()
{
    updateCheckBox();
}

void BitmapCheckBoxAttachment::updateCheckBox()
{
    // The parameter's current value, not the one of the call that posted the update, so that
    // the last of several quick changes wins.
    if (parameter != nullptr)
        checkBox.setToggleState (parameter->getValue() > 0.5f);
}
} // namespace vk
