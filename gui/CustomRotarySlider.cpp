/*
 * Draws the knob picture rotated to the value's position and maps value to position by a power
 * law; painting and dragging both go through the two overridden mapping methods.
 */
#include "gui/CustomRotarySlider.h"

#include "BinaryData.h"

#include <cmath>

namespace vk
{
CustomRotarySlider::CustomRotarySlider (SliderSize s)
    : size (s),
      knob (juce::Drawable::createFromImageData (BinaryData::knob_svg, (size_t) BinaryData::knob_svgSize))
{
}

CustomRotarySlider::~CustomRotarySlider() = default;

void CustomRotarySlider::setSkew (double newSkew)
{
    skew = newSkew > 0.0 ? newSkew : 1.0;
    repaint();
}

void CustomRotarySlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isEnabled())
        setValue (defaultValue, juce::sendNotificationSync);
}

void CustomRotarySlider::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);

    if (knob != nullptr)
    {
        // The pointer travels 130 degrees either side of straight up.
        const double p = valueToProportionOfLength (getValue());
        // Position 0 gives -130 degrees, 0.5 points straight up and 1 gives +130 degrees.
        const float angle = (float) (p * 4.537856055185257 - 2.2689280275926285);
        const auto bounds = getLocalBounds().toFloat();

        // The rotation is undone before the disabled overlay, which must cover the unrotated
        // component.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (angle, bounds.getCentreX(), bounds.getCentreY()));
        knob->drawWithin (g, bounds, juce::RectanglePlacement::centred, 1.0f);
    }

    if (! isEnabled())
        g.fillAll (juce::Colour (0xbb000000));
}

void CustomRotarySlider::resized()
{
    // Keeps a square of knob pixels whatever bounds are set, e.g. 36 by 36 for a small knob.
    const int pixels = getKnobPixels (size);
    setSize (pixels, pixels);
    juce::Slider::resized();
}

double CustomRotarySlider::proportionOfLengthToValue (double proportion)
{
    const double min = getMinimum();
    const double max = getMaximum();
    const double p = juce::jlimit (0.0, 1.0, proportion);
    // Inverse of the mapping below: with skew 0.5, position 0.5 gives min plus a quarter of the
    // range.
    return min + std::pow (p, 1.0 / skew) * (max - min);
}

double CustomRotarySlider::valueToProportionOfLength (double value)
{
    const double min = getMinimum();
    const double max = getMaximum();

    // An empty or inverted range maps to the start instead of dividing by zero.
    if (max - min <= 0.0)
        return 0.0;

    const double proportion = juce::jlimit (0.0, 1.0, (value - min) / (max - min));
    return std::pow (proportion, skew);
}
} // namespace vk
