#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vk
{
// A two-state switch drawn from two pictures. Each click flips it and reports the new state.
class BitmapCheckBox : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    BitmapCheckBox() = default;
    ~BitmapCheckBox() override = default;

    // Called with the new state after each click (message thread).
    std::function<void (bool)> onChange;

    juce::Image uncheckedImage;
    juce::Image checkedImage;

    bool getToggleState() const { return toggleState; }

    // Sets the state without calling onChange; repaints only if it changed.
    void setToggleState (bool shouldBeOn);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool toggleState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapCheckBox)
};
} // namespace vk
