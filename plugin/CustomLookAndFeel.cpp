#include "plugin/CustomLookAndFeel.h"

#include "gui/FontManager.h"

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
    juce::AttributedString str;
    str.append (tipText, juce::Font (tooltipFontHeight));

    // One line, no width limit.
    juce::TextLayout layout;
    layout.createLayout (str, std::numeric_limits<float>::max());

    float lineWidth = 0.0f;
    float lineHeight = 0.0f;

    if (layout.getNumLines() > 0)
    {
        const auto& line = layout.getLine (0);
        lineWidth = line.getLineBoundsX().getLength();
        lineHeight = line.getLineBoundsY().getLength();
    }

    const int textWidth = (int) (lineWidth + 14.0f);
    const int textHeight = (int) (lineHeight + 10.0f);

    int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - (textWidth + 22) : screenPos.x + 24;
    int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - (textHeight + 16) : screenPos.y + 6;
    int w = textWidth + 10;
    int h = textHeight + 10;

    // Keep the whole tip inside the area; a tip larger than the area is cut to it.
    w = juce::jmin (w, parentArea.getWidth());
    h = juce::jmin (h, parentArea.getHeight());
    x = juce::jmax (parentArea.getX(), juce::jmin (x, parentArea.getRight() - w));
    y = juce::jmax (parentArea.getY(), juce::jmin (y, parentArea.getBottom() - h));

    return { x, y, w, h };
}

void CustomLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xff19193b));

    g.setColour (juce::Colour (0xff565667));
    g.drawRect (0, 0, width, height, 2);

    g.setColour (juce::Colour (0xffd1d8df));
    g.setFont (juce::Font (tooltipFontHeight));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}
} // namespace vk
