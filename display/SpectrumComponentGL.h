#pragma once

#include "display/OpenGLNanoVGComponent.h"

#include <mutex>

namespace vk
{
class SpectrumViewNVG;

// The OpenGL component the editor places in its window: each frame draws its SpectrumViewNVG.
// Frames are drawn on the render thread while the message thread updates the view's curves,
// axes and size; both sides hold the view lock while they touch the view, so a frame never
// sees a half-updated curve.
class SpectrumComponentGL : public OpenGLNanoVGComponent
{
public:
    SpectrumComponentGL() = default;
    ~SpectrumComponentGL() override;

    // Message thread: hold while changing anything the view draws. Held on the render thread
    // for the length of one frame's drawing.
    [[nodiscard]] std::unique_lock<std::mutex> lockView() { return std::unique_lock<std::mutex> (viewMutex); }

    // Message thread; set before the component can be shown. Not owned. Setting none stops
    // the drawing: the view can then go.
    void setSpectrumView (SpectrumViewNVG* view);
    SpectrumViewNVG* getSpectrumView() const { return spectrumView; }

    // Without a view a frame stays black.
    void drawNanoVGGraphics() override;
    // Without a view the size is picked up when the view is set.
    void resized() override;

private:
    std::mutex viewMutex;
    SpectrumViewNVG* spectrumView = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComponentGL)
};
} // namespace vk
