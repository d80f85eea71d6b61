#include "gui/RotarySliderWithValue.h"

#include "gui/FontManager.h"

#include <cmath>

namespace vk
{
RotarySliderWithValue::RotarySliderWithValue (const ParameterInfo& rowIn, SliderSize s)
    : row (rowIn), slider (s), size (s)
{
    // A parameter attachment sets the same range again, from the host's parameter. The float
    // step read as the decimal it stands for, so that the grid holds the round values exactly.
    slider.setRange (row.minValue, row.maxValue, std::round ((double) row.step * 1.0e6) / 1.0e6);
    slider.setValue (row.defaultValue, juce::dontSendNotification);
    slider.setDefaultValue (row.defaultValue);
    slider.setSkew (row.skew);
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

    setTooltip (juce::String (row.editorTooltip()));
    updateLabel();
}

RotarySliderWithValue::~RotarySliderWithValue() = default;

void RotarySliderWithValue::setTooltip (const juce::String& newTooltip)
{
    juce::SettableTooltipClient::setTooltip (newTooltip);
    slider.setTooltip (newTooltip);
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
    valueLabel.setBounds (size == SliderSize::big ? x : x - 18, k + 25, 72, 20);
}

void RotarySliderWithValue::updateLabel()
{
    valueLabel.setText (juce::String (row.toText ((float) slider.getValue())), juce::dontSendNotification);
}

void RotarySliderWithValue::labelTextChanged()
{
    if (const auto typed = row.fromText (valueLabel.getText().toStdString()))
        slider.setValue (*typed, juce::sendNotificationAsync);

    // The slider has already taken (and clamped) the value; rewrite the label now so that text
    // which leaves the value unchanged, and so sends no notification, does not stay on screen.
    updateLabel();
}
} // namespace vk
