#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vk
{
enum class SliderSize
{
    small, // 36-pixel knob
    big    // 72-pixel knob
};

// A rotary knob drawn from the embedded knob picture. Its value-to-position mapping is a power
// law (position = proportion ^ skew), which replaces the framework's mapping for both drawing
// and dragging. A double click restores the default value.
class CustomRotarySlider : public juce::Slider
{
public:
    explicit CustomRotarySlider (SliderSize size);
    ~CustomRotarySlider() override;

    void setDefaultValue (double value) { defaultValue = value; }
    double getDefaultValue() const { return defaultValue; }

    // A skew of 1 is linear; values below 1 give the low end more travel. Non-positive skews
    // are treated as 1.
    void setSkew (double newSkew);
    double getSkew() const { return skew; }

    static int getKnobPixels (SliderSize size) { return size == SliderSize::big ? 72 : 36; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    SliderSize size;
    double defaultValue = 0.0;
    double skew = 1.0;
    std::unique_ptr<juce::Drawable> knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomRotarySlider)
};
} // namespace vk
