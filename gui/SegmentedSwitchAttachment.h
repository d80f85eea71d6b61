#pragma once

#include "gui/SegmentedSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vk
{
// Binds a SegmentedSwitch to a discrete parameter (a choice or a switch): one segment per
// value, labelled with the parameter's own value texts, kept in step both ways. A click sets
// the parameter in one gesture, so hosts record it; a change from any thread shows on the
// message thread. Message thread; must be destroyed before the switch and the parameter.
class SegmentedSwitchAttachment
{
public:
    SegmentedSwitchAttachment (juce::RangedAudioParameter& parameter, SegmentedSwitch& segmentedSwitch);
    ~SegmentedSwitchAttachment();

private:
    int indexOf (float value) const;
    float valueOf (int index) const;

    juce::RangedAudioParameter& parameter;
    SegmentedSwitch& segmentedSwitch;
    int lastIndex = 0;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedSwitchAttachment)
};
} // namespace vk
