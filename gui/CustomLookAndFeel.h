#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// The framework's V4 look with the plug-in's own tooltips: dark panel, thin grey border,
// light text (in lines where the text breaks them), placed away from the pointer towards the
// middle of the window. The preset box and its menu take the panel's colours and the
// captions' font.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override = default;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Where tips may show, in the coordinates of the component that holds the tooltip window:
    // they stay within the part of that component inside the area (all of it while the area
    // is empty or outside it). The editor leaves out the live spectrum, which OpenGL draws in
    // a window of its own, above anything else in the editor.
    void setTooltipArea (juce::Rectangle<int> area) { tooltipArea = area; }

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;

    static constexpr float tooltipFontHeight = 16.0f;

private:
    static juce::TextLayout layoutTooltip (const juce::String& text);

    juce::Rectangle<int> tooltipArea; // empty: anywhere in the holder

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
} // namespace vk
