#pragma once

#include "plugin/CustomRotarySlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// A knob with its value written below it. A single click on the value lets the user type a
// new one; the knob's range and step then apply and the label is rewritten in its own format.
class RotarySliderWithValue : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    // The name is not used; it keeps the constructor in line with the framework's widgets.
    RotarySliderWithValue (const juce::String& name, const juce::String& unit, SliderSize size);
    ~RotarySliderWithValue() override;

    // Sets the knob's range and step; the step also fixes the decimals of the label.
    void setRange (double min, double max, double interval);
    void setDefaultValue (double value);
    void setSkew (double skew);

    // The tooltip shows over the whole component, the knob included.
    void setTooltip (const juce::String& newTooltip) override;

    // The inner knob, to which the editor attaches the parameter.
    juce::Slider& getSlider() { return slider; }
    juce::Label& getValueLabel() { return valueLabel; }

    // The label text for a value: the step's decimals, a space, the unit ("-100.0 dB", "20 Hz").
    static juce::String formatValue (double value, double interval, const juce::String& unit);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

private:
    void updateLabel();
    void labelTextChanged();

    CustomRotarySlider slider;
    juce::Label valueLabel { "ValueLabel", {} };
    SliderSize size;
    juce::String unit;
    double interval = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySliderWithValue)
};
} // namespace vk
