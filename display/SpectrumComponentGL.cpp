#include "display/SpectrumComponentGL.h"

#include "display/SpectrumViewNVG.h"

namespace vk
{
void SpectrumComponentGL::setSpectrumView (SpectrumViewNVG* view)
{
    spectrumView = view;
    resized();
}

void SpectrumComponentGL::drawNanoVGGraphics()
{
    if (spectrumView != nullptr)
        spectrumView->draw (nvgContext);
}

void SpectrumComponentGL::resized()
{
    if (spectrumView != nullptr)
        spectrumView->setViewSize (getWidth(), getHeight());
}
} // namespace vk
