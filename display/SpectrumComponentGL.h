#pragma once

#include "display/OpenGLNanoVGComponent.h"

namespace vk
{
class SpectrumViewNVG;

// The OpenGL component the editor places in its window: each frame draws its SpectrumViewNVG.
class SpectrumComponentGL : public OpenGLNanoVGComponent
{
public:
    SpectrumComponentGL() = default;
    ~SpectrumComponentGL() override = default;

    // Message thread; set before the component can be shown. Not owned.
    void setSpectrumView (SpectrumViewNVG* view);
    SpectrumViewNVG* getSpectrumView() const { return spectrumView; }

    // Without a view a frame stays black.
    void drawNanoVGGraphics() override;
    // Without a view the size is picked up when the view is set.
    void resized() override;

private:
    SpectrumViewNVG* spectrumView = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponentGL)
};
} // namespace vk
