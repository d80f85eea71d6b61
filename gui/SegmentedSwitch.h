#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vk
{
// A row of labelled segments of equal width, one of them selected: a switch between a few
// named states. A click on another segment selects it and reports it; a click on the selected
// one changes nothing. Drawn in the check box's colours: the selected segment filled like a
// ticked box, the others like an empty one. Message thread only.
class SegmentedSwitch : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    SegmentedSwitch() = default;
    ~SegmentedSwitch() override = default;

    // Called with the segment a click selected.
    std::function<void (int)> onChange;

    // One segment per text, the first selected; repaints.
    void setSegments (const juce::StringArray& texts);
    const juce::StringArray& getSegments() const { return segments; }
    int getNumSegments() const { return segments.size(); }

    int getSelectedIndex() const { return selected; }

    // Selects a segment without calling onChange; an index out of range is ignored.
    void setSelectedIndex (int index);

    // The segment's area, in this component's coordinates.
    juce::Rectangle<int> getSegmentBounds (int index) const;

    // The segment at a point inside the switch, or -1.
    int getSegmentAt (juce::Point<int> position) const;

    void setFontHeight (float height);
    float getFontHeight() const { return fontHeight; }

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static const juce::Colour panelColour, lineColour, selectedColour, textColour, selectedTextColour;

private:
    juce::StringArray segments;
    int selected = 0;
    float fontHeight = 11.5f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedSwitch)
};
} // namespace vk
