#include "gui/SegmentedSwitch.h"

#include "gui/FontManager.h"

namespace vk
{
// The check box pictures' fill and stroke, the names' colour of the background.
const juce::Colour SegmentedSwitch::panelColour (0xff19193b);
const juce::Colour SegmentedSwitch::lineColour (0xff6a6aff);
const juce::Colour SegmentedSwitch::selectedColour (0xff6a6aff);
const juce::Colour SegmentedSwitch::textColour (0xffb4b4e0);
const juce::Colour SegmentedSwitch::selectedTextColour (juce::Colours::white);

namespace
{
constexpr float cornerRadius = 3.5f;
constexpr float lineWidth = 1.5f;
} // namespace

void SegmentedSwitch::setSegments (const juce::StringArray& texts)
{
    segments = texts;
    selected = 0;
    repaint();
}

void SegmentedSwitch::setSelectedIndex (int index)
{
    if (index < 0 || index >= segments.size() || index == selected)
        return;

    selected = index;
    repaint();
}

juce::Rectangle<int> SegmentedSwitch::getSegmentBounds (int index) const
{
    const int n = segments.size();
    if (index < 0 || index >= n)
        return {};

    // Whole pixels, the last segment taking what rounding leaves.
    const int left = getWidth() * index / n;
    const int right = getWidth() * (index + 1) / n;
    return { left, 0, right - left, getHeight() };
}

int SegmentedSwitch::getSegmentAt (juce::Point<int> position) const
{
    if (! getLocalBounds().contains (position))
        return -1;

    for (int i = 0; i < segments.size(); ++i)
        if (getSegmentBounds (i).contains (position))
            return i;
    return -1;
}

void SegmentedSwitch::setFontHeight (float height)
{
    fontHeight = height;
    repaint();
}

void SegmentedSwitch::mouseUp (const juce::MouseEvent& e)
{
    // A press that ends outside the switch, or on the segment already selected, does nothing.
    const int index = getSegmentAt (e.getPosition());
    if (index < 0 || index == selected)
        return;

    selected = index;
    repaint();

    if (onChange != nullptr)
        onChange (index);
}

void SegmentedSwitch::paint (juce::Graphics& g)
{
    const auto body = getLocalBounds().toFloat().reduced (lineWidth * 0.5f);
    g.setColour (panelColour);
    g.fillRoundedRectangle (body, cornerRadius);

    if (juce::isPositiveAndBelow (selected, segments.size()))
    {
        // The selected segment, rounded only on the switch's outer corners.
        const auto area = getSegmentBounds (selected).toFloat().getIntersection (body);
        const bool first = selected == 0;
        const bool last = selected == segments.size() - 1;
        juce::Path fill;
        fill.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), cornerRadius, cornerRadius,
                                  first, last, first, last);
        g.setColour (selectedColour);
        g.fillPath (fill);
    }

    g.setColour (lineColour);
    g.drawRoundedRectangle (body, cornerRadius, lineWidth);
    for (int i = 1; i < segments.size(); ++i)
    {
        const auto x = (float) getSegmentBounds (i).getX();
        g.drawLine (x, body.getY(), x, body.getBottom(), 1.0f);
    }

    g.setFont (FontManager::getInstance()->getFont ("Roboto-Bold", fontHeight));
    for (int i = 0; i < segments.size(); ++i)
    {
        g.setColour (i == selected ? selectedTextColour : textColour);
        g.drawText (segments[i], getSegmentBounds (i), juce::Justification::centred, false);
    }
}
} // namespace vk
