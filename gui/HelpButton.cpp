/*
 * Tracks whether the mouse is over it to choose which picture to paint, stretched to its bounds,
 * and calls onClick on each mouse release.
 */
#include "gui/HelpButton.h"

namespace vk
{
void HelpButton::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void HelpButton::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void HelpButton::mouseUp (const juce::MouseEvent&)
{
    if (onClick != nullptr)
        onClick();
}

void HelpButton::paint (juce::Graphics& g)
{
    const auto& picture = mouseOver ? overImage : image;

    // An unset picture paints nothing.
    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace vk
