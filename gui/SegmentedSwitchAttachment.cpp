#include "gui/SegmentedSwitchAttachment.h"

namespace vk
{
SegmentedSwitchAttachment::SegmentedSwitchAttachment (juce::RangedAudioParameter& p, SegmentedSwitch& s)
    : parameter (p),
      segmentedSwitch (s),
      attachment (p, [this] (float value) { segmentedSwitch.setSelectedIndex (indexOf (value)); })
{
    // The texts a host shows for each value, so the switch reads as the host's list does.
    segmentedSwitch.setSegments (parameter.getAllValueStrings());
    lastIndex = segmentedSwitch.getNumSegments() - 1;
    segmentedSwitch.onChange = [this] (int index) { attachment.setValueAsCompleteGesture (valueOf (index)); };
    attachment.sendInitialUpdate();
}

SegmentedSwitchAttachment::~SegmentedSwitchAttachment()
{
    segmentedSwitch.onChange = nullptr;
}

// Values and segments both run evenly over the parameter's normalised range.
int SegmentedSwitchAttachment::indexOf (float value) const
{
    return lastIndex > 0 ? juce::roundToInt (parameter.convertTo0to1 (value) * (float) lastIndex) : 0;
}

float SegmentedSwitchAttachment::valueOf (int index) const
{
    return parameter.convertFrom0to1 (lastIndex > 0 ? (float) index / (float) lastIndex : 0.0f);
}
} // namespace vk
