/*
 * Keeps the curve list and the view size in step: each curve learns the current size when it is
 * added and again on every resize.
 */
#include "display/SpectrumView.h"

#include "display/Curve.h"

namespace vk
{
void SpectrumView::addCurve (Curve* curve)
{
    curve->setViewSize ((float) width, (float) height);
    curves.push_back (curve);
}

void SpectrumView::setViewSize (int widthIn, int heightIn)
{
    width = widthIn;
    height = heightIn;

    for (auto* curve : curves)
        curve->setViewSize ((float) width, (float) height);
}

void SpectrumView::getViewSize (int* widthOut, int* heightOut) const
{
    *widthOut = width;
    *heightOut = height;
}
} // namespace vk
