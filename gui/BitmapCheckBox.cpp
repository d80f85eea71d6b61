#include "gui/BitmapCheckBox.h"

namespace vk
{
void BitmapCheckBox::setToggleState (bool shouldBeOn)
{
    if (toggleState == shouldBeOn)
        return;

    toggleState = shouldBeOn;
    repaint();
}

void BitmapCheckBox::mouseUp (const juce::MouseEvent&)
{
    toggleState = ! toggleState;
    repaint();

    if (onChange != nullptr)
        onChange (toggleState);
}

void BitmapCheckBox::paint (juce::Graphics& g)
{
    const auto& image = toggleState ? checkedImage : uncheckedImage;

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace vk
