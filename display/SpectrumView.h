#pragma once

#include <vector>

namespace vk
{
class Axis;
class Curve;

// What the spectrum display shows: curves drawn in list order, a horizontal and a vertical
// axis and the view size in pixels. Owns none of them. Written on the message thread, read
// by the OpenGL render thread while a frame is drawn.
class SpectrumView
{
public:
    SpectrumView() = default;
    virtual ~SpectrumView() = default;

    SpectrumView (const SpectrumView&) = delete;
    SpectrumView& operator= (const SpectrumView&) = delete;

    // Gives the curve the current view size, then appends it.
    virtual void addCurve (Curve* curve);

    void setHAxis (Axis* axis) { hAxis = axis; }
    void setVAxis (Axis* axis) { vAxis = axis; }
    Axis* getHAxis() const { return hAxis; }
    Axis* getVAxis() const { return vAxis; }

    const std::vector<Curve*>& getCurves() const { return curves; }

    // Also resizes every curve; the size takes effect at each curve's next setValues.
    void setViewSize (int width, int height);
    void getViewSize (int* width, int* height) const;

protected:
    std::vector<Curve*> curves;
    Axis* hAxis = nullptr;
    Axis* vAxis = nullptr;
    int width = 256;
    int height = 256;
};
} // namespace vk
