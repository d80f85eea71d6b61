#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// The framework's V4 look with the plug-in's own tooltips: dark panel, thin grey border,
// light text, placed away from the pointer towards the middle of the window. The preset box
// and its menu take the panel's colours and the captions' font.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override = default;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;

    static constexpr float tooltipFontHeight = 16.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
} // namespace vk
