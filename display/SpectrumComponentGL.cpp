#include "display/SpectrumComponentGL.h"

#include "display/SpectrumViewNVG.h"

namespace vk
{
SpectrumComponentGL::~SpectrumComponentGL()
{
    // Frames read the view pointer and its lock, which go with this object.
    stopRendering();
}

void SpectrumComponentGL::setSpectrumView (SpectrumViewNVG* view)
{
    {
        const auto lock = lockView();
        spectrumView = view;
    }
    resized();
}

void SpectrumComponentGL::drawNanoVGGraphics()
{
    const auto lock = lockView();
    if (spectrumView != nullptr)
        spectrumView->draw (nvgContext);
}

void SpectrumComponentGL::resized()
{
    OpenGLNanoVGComponent::resized();

    const auto lock = lockView();
    if (spectrumView != nullptr)
        spectrumView->setViewSize (getWidth(), getHeight());
}
} // namespace vk
