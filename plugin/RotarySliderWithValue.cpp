#include "plugin/RotarySliderWithValue.h"

#include "gui/FontManager.h"

#include <cmath>

namespace vk
{
RotarySliderWithValue::RotarySliderWithValue (const juce::String&, const juce::String& u, SliderSize s)
    : slider (s), size (s), unit (u)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.onValueChange = [this] { updateLabel(); };
    addAndMakeVisible (slider);

    valueLabel.setEditable (true, false, false);
    valueLabel.setFont (FontManager::getInstance()->getFont ("OpenSans-ExtraBold", 19.0f));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff939393));
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.onTextChange = [this] { labelTextChanged(); };
    addAndMakeVisible (valueLabel);

    updateLabel();
}

RotarySliderWithValue::~RotarySliderWithValue() = default;

void RotarySliderWithValue::setRange (double min, double max, double newInterval)
{
    slider.setRange (min, max, newInterval);
    interval = newInterval;
    updateLabel();
}

void RotarySliderWithValue::setDefaultValue (double value)
{
    slider.setDefaultValue (value);
}

void RotarySliderWithValue::setSkew (double skew)
{
    slider.setSkew (skew);
}

void RotarySliderWithValue::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
}

juce::String RotarySliderWithValue::formatValue (double value, double step, const juce::String& unitText)
{
    // The small epsilon keeps steps like 0.1, whose log10 is a hair above -1, at one decimal.
    int decimals = 0;

    if (step > 0.0)
        decimals = juce::jlimit (0, 9, (int) std::floor (-std::log10 (step) + 1.0e-9));

    const juce::String number = decimals > 0 ? juce::String (value, decimals)
                                             : juce::String (juce::roundToInt (value));
    return number + " " + unitText;
}

void RotarySliderWithValue::mouseDoubleClick (const juce::MouseEvent&)
{
    if (slider.isEnabled())
        slider.setValue (slider.getDefaultValue(), juce::sendNotificationSync);
}

void RotarySliderWithValue::resized()
{
    const int k = CustomRotarySlider::getKnobPixels (size);
    const int x = (getWidth() - k) / 2;

    slider.setBounds (x, 0, k, k);
    valueLabel.setBounds (size == SLIDER_BIG ? x : x - 18, k + 25, 72, 20);
}

void RotarySliderWithValue::updateLabel()
{
    valueLabel.setText (formatValue (slider.getValue(), interval, unit), juce::dontSendNotification);
}

void RotarySliderWithValue::labelTextChanged()
{
    const auto typed = valueLabel.getText().trim().upToFirstOccurrenceOf (" ", false, false);
    slider.setValue (typed.getDoubleValue(), juce::sendNotificationAsync);

    // The slider has already taken (and clamped) the value; rewrite the label now so that text
    // which leaves the value unchanged, and so sends no notification, does not stay on screen.
    updateLabel();
}
} // namespace vk
