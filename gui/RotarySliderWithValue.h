#pragma once

#include "engine/EngineParameters.h"
#include "gui/CustomRotarySlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// A knob for one parameter of the table, with its value written below it in the texts a host
// shows. A single click on the value lets the user type a new one, read as a host reads it
// ("1.2 kHz", "1200", "1.2k"); text that isn't a value leaves the knob where it was. The row
// also gives the knob its range, default, skew and tooltip.
class RotarySliderWithValue : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    RotarySliderWithValue (const ParameterInfo& row, SliderSize size);
    ~RotarySliderWithValue() override;

    // The tooltip shows over the whole component, the knob included.
    void setTooltip (const juce::String& newTooltip) override;

    // The row of the parameter the knob is for.
    const ParameterInfo& getParameter() const { return row; }

    // The inner knob, to which the editor attaches the parameter.
    juce::Slider& getSlider() { return slider; }
    juce::Label& getValueLabel() { return valueLabel; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void resized() override;

private:
    void updateLabel();
    void labelTextChanged();

    const ParameterInfo row;
    CustomRotarySlider slider;
    juce::Label valueLabel { "ValueLabel", {} };
    SliderSize size;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySliderWithValue)
};
} // namespace vk
