/*
 * Paints the name picture into its bounds, or nothing while the image is unset.
 */
#include "gui/PlugNameComponent.h"

namespace vk
{
void PlugNameComponent::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}
} // namespace vk
