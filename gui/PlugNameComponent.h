#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// Shows the plug-in name picture, centred and scaled to fit with its proportions kept.
class PlugNameComponent : public juce::Component
{
public:
    PlugNameComponent() = default;
    ~PlugNameComponent() override = default;

    juce::Image image;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugNameComponent)
};
} // namespace vk
