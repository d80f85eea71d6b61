#include "gui/CustomLookAndFeel.h"

#include "gui/FontManager.h"

#include <limits>

namespace vk
{
CustomLookAndFeel::CustomLookAndFeel()
{
    // The background's panel, knob track, name and caption colours.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff171733));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2c2c5c));
    setColour (juce::ComboBox::focusedOutlineColourId, juce::Colour (0xff2c2c5c));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffb4b4e0));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff6a6aff));
    // The tooltips' panel and text.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff19193b));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd1d8df));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff2c2c5c));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return FontManager::getInstance()->getFont ("Roboto-Bold", 13.0f);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    return FontManager::getInstance()->getFont ("Roboto-Bold", 14.0f);
}

juce::Rectangle<int> CustomLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                          juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto area = parentArea.intersects (tooltipArea) ? parentArea.getIntersection (tooltipArea) : parentArea;

    const auto layout = layoutTooltip (tipText);
    const int textWidth = (int) (layout.getWidth() + 14.0f);
    const int textHeight = (int) (layout.getHeight() + 10.0f);

    int x = screenPos.x > area.getCentreX() ? screenPos.x - (textWidth + 22) : screenPos.x + 24;
    int y = screenPos.y > area.getCentreY() ? screenPos.y - (textHeight + 16) : screenPos.y + 6;
    int w = textWidth + 10;
    int h = textHeight + 10;

    // Keep the whole tip inside the area; a tip larger than the area is cut to it.
    w = juce::jmin (w, area.getWidth());
    h = juce::jmin (h, area.getHeight());
    x = juce::jmax (area.getX(), juce::jmin (x, area.getRight() - w));
    y = juce::jmax (area.getY(), juce::jmin (y, area.getBottom() - h));

    return { x, y, w, h };
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xff19193b));

    g.setColour (juce::Colour (0xff565667));
    g.drawRect (0, 0, width, height, 2);

    // The lines left-aligned as one block, the block in the middle of the tip.
    const auto layout = layoutTooltip (text);
    const auto box = juce::Rectangle<float> (layout.getWidth(), layout.getHeight())
                         .withCentre (juce::Rectangle<float> ((float) width, (float) height).getCentre());
    layout.draw (g, box);
}

juce::TextLayout CustomLookAndFeel::layoutTooltip (const juce::String& text)
{
    juce::AttributedString str;
    str.append (text, juce::Font (tooltipFontHeight), juce::Colour (0xffd1d8df));
    str.setJustification (juce::Justification::left);

    // Lines break only where the text does; the layout is then shrunk to its widest line.
    juce::TextLayout layout;
    layout.createLayout (str, std::numeric_limits<float>::max());
    layout.recalculateSize();
    return layout;
}
} // namespace vk
