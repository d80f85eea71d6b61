#pragma once

#include "display/SpectrumView.h"

#include <nanovg.h>

#include <vector>

namespace vk
{
// Draws a SpectrumView with NanoVG: grid lines, filled and line curves, axis labels, the
// legend and a separator at the bottom. Every method takes x in pixels from the left edge and
// y in pixels from the bottom edge and flips y for NanoVG. Render thread only, under the view
// lock of the SpectrumComponentGL that draws it.
class SpectrumViewNVG : public SpectrumView
{
public:
    // NanoVG's text alignment flags, as the drawing methods take them: bits that combine with |.
    static constexpr int alignLeft = NVG_ALIGN_LEFT;
    static constexpr int alignCentre = NVG_ALIGN_CENTER;
    static constexpr int alignRight = NVG_ALIGN_RIGHT;
    static constexpr int alignMiddle = NVG_ALIGN_MIDDLE;
    static constexpr int alignBottom = NVG_ALIGN_BOTTOM;

    SpectrumViewNVG() = default;
    ~SpectrumViewNVG() override = default;

    // One frame: grid lines, curves, labels, legend, separator.
    void draw (NVGcontext* ctx);

    // The horizontal axis, then the vertical one, in the grid-line or the label pass.
    void drawAxis (NVGcontext* ctx, bool lines);
    void drawAxis (NVGcontext* ctx, Axis* axis, bool horizontal, bool lines);

    void drawText (NVGcontext* ctx, float x, float y, float fontSize, const char* text,
                   const int color[4], int halign, int valign);

    // An axis label: drawText at the label size, moved just inside the view if its text would
    // cross an edge (a label near the end of the axis would otherwise be cut off).
    void drawLabel (NVGcontext* ctx, float x, float y, const char* text, const int color[4],
                    int halign, int valign);

    struct Shift
    {
        float x = 0.0f, y = 0.0f; // y upwards, like the label's position
    };

    // How far drawLabel moves a label anchored at (x, y) with these alignment flags.
    Shift getLabelShift (NVGcontext* ctx, float x, float y, const char* text, int align) const;

    void drawCurves (NVGcontext* ctx);
    void drawLineCurve (NVGcontext* ctx, Curve* curve);
    void drawFillCurve (NVGcontext* ctx, Curve* curve);
    void setCurveDrawStyle (NVGcontext* ctx, Curve* curve);

    void drawCurveDescriptions (NVGcontext* ctx);
    void drawSeparatorY0 (NVGcontext* ctx);

    // True when the vectors differ in length, are empty, or hold fewer than minNumValues
    // points with both coordinates defined.
    static bool isCurveUndefined (const std::vector<float>& x, const std::vector<float>& y, int minNumValues);

    static constexpr const char* fontName = "Roboto-Bold";
    static constexpr float labelFontSize = 12.0f;
};
} // namespace vk
