#pragma once

#include "gui/BitmapCheckBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vk
{
// Keeps a BitmapCheckBox and a switch parameter in step both ways. Must be destroyed before the
// box and the parameter tree.
class BitmapCheckBoxAttachment : private juce::AudioProcessorValueTreeState::Listener,
                                 private juce::AsyncUpdater
{
public:
    // Message thread.
    BitmapCheckBoxAttachment (juce::AudioProcessorValueTreeState& state,
                              const juce::String& paramID,
                              BitmapCheckBox& checkBox);
    ~BitmapCheckBoxAttachment() override;

private:
    // Any thread: the tree calls it on whichever thread changed the parameter. The box itself is
    // only touched on the message thread; from other threads the change is posted there.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void handleAsyncUpdate() override;
    void updateCheckBox();

    juce::AudioProcessorValueTreeState& state;
    juce::String paramID;
    BitmapCheckBox& checkBox;
    juce::RangedAudioParameter* parameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapCheckBoxAttachment)
};
} // namespace vk
