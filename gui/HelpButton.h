#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vk
{
// A picture button with a second picture under the mouse.
class HelpButton : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    HelpButton() = default;
    ~HelpButton() override = default;

    // Called after each click (message thread).
    std::function<void()> onClick;

    juce::Image image;
    juce::Image overImage;

    bool isMouseOverButton() const { return mouseOver; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
};
} // namespace vk
