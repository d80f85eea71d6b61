/*
 * Draws one frame of the spectrum display with NanoVG: grid lines first, then the curves, then
 * axis labels, the legend and a line along the bottom edge. Curve points and label positions use y
 * running up from the bottom, so each call hands NanoVG height minus y, because NanoVG's y runs
 * down. Each drawing step brackets its state changes with nvgSave and nvgRestore, so one curve's
 * or axis's style does not carry into the next. Labels are measured before drawing and shifted to
 * stay inside the view.
 */
#include "display/SpectrumViewNVG.h"

#include "display/Axis.h"
#include "display/Curve.h"

#include <cmath>

namespace vk
{
namespace
{
// Pixel gap between a label and the edge or graduation it sits at; it is also the inset that a
// label crossing an edge is moved to.
constexpr float labelMargin = 2.4f;

// Legend rows: 12 pixels apart, the first 12 pixels below the top; swatch, then text.
constexpr float legendRowStep = 12.0f;
constexpr float legendSwatchStart = 40.0f;
constexpr float legendSwatchEnd = 60.0f;
constexpr float legendTextX = 65.0f;

// Channels from 0-1 are scaled to 0-255 and truncated; for example 0.5 gives 127.
NVGcolor toNVGColor (const float rgb[3], float alpha)
{
    return nvgRGBA ((unsigned char) (int) (rgb[0] * 255.0f), (unsigned char) (int) (rgb[1] * 255.0f),
                    (unsigned char) (int) (rgb[2] * 255.0f), (unsigned char) (int) (alpha * 255.0f));
}

NVGcolor toNVGColor (const int rgba[4])
{
    return nvgRGBA ((unsigned char) rgba[0], (unsigned char) rgba[1], (unsigned char) rgba[2],
                    (unsigned char) rgba[3]);
}

// Sets the join, width and both colours; callers bracket it with nvgSave and nvgRestore.
void applyCurveStyle (NVGcontext* ctx, const Curve& curve, float alpha, float fillAlpha, float lineWidth)
{
    nvgLineJoin (ctx, NVG_BEVEL);
    nvgStrokeWidth (ctx, lineWidth);
    nvgStrokeColor (ctx, toNVGColor (curve.color, alpha));
    nvgFillColor (ctx, toNVGColor (curve.fillColor, fillAlpha));
}

// A graduation outside the view gets no label: moved into view it would name the wrong place.
bool isInView (float position)
{
    // The tolerance allows for rounding, so a graduation computed at just under 0 or just over 1
    // still gets its label.
    constexpr float tolerance = 1.0e-3f;
    return position >= -tolerance && position <= 1.0f + tolerance;
}

// How far a label's extent [lo, hi] along one axis must move to lie inside [0, size]: one that
// crosses an edge moves in to labelMargin from that edge, like the outermost labels; one that
// fits stays. A label longer than the view keeps its start inside.
float fitShift (float lo, float hi, float size)
{
    // Example: size 100 and extent 90..110 give shift 100 - 2.4 - 110 = -12.4, so the label spans
    // 77.6..97.6. If moving it left would push lo below 0, it starts at labelMargin instead.
    if (hi > size)
    {
        const auto shift = size - labelMargin - hi;
        return lo + shift < 0.0f ? labelMargin - lo : shift;
    }

    return lo < 0.0f ? labelMargin - lo : 0.0f;
}

// A point needs both coordinates defined; one undefined coordinate removes the whole point.
bool isPointDefined (const Curve& curve, size_t i)
{
    return ! Curve::isUndefined (curve.xValues[i]) && ! Curve::isUndefined (curve.yValues[i]);
}
} // namespace

void SpectrumViewNVG::draw (NVGcontext* ctx)
{
    // Grid lines under the curves, labels over them.
    drawAxis (ctx, true);

    // The curves change stroke and fill state; restoring it keeps that state out of the label
    // pass.
    nvgSave (ctx);
    drawCurves (ctx);
    nvgRestore (ctx);

    drawAxis (ctx, false);
    drawCurveDescriptions (ctx);
    drawSeparatorY0 (ctx);
}

// lines picks the pass: true strokes only grid lines, false draws only labels.
void SpectrumViewNVG::drawAxis (NVGcontext* ctx, bool lines)
{
    if (hAxis != nullptr)
        drawAxis (ctx, hAxis, true, lines);
    if (vAxis != nullptr)
        drawAxis (ctx, vAxis, false, lines);
}

void SpectrumViewNVG::drawAxis (NVGcontext* ctx, Axis* axis, bool horizontal, bool lines)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto n = axis->entries.size();

    nvgSave (ctx);
    nvgStrokeWidth (ctx, axis->lineWidth);
    nvgStrokeColor (ctx, toNVGColor (axis->lineColor));

    // The outermost graduations only label the edges: they get no grid line.
    for (size_t i = 0; i < n; ++i)
    {
        const auto& entry = axis->entries[i];
        const auto first = i == 0;
        const auto last = i == n - 1;
        const auto* text = entry.text.c_str();

        if (horizontal)
        {
            const auto x = w * entry.position;
            // All horizontal-axis labels share one baseline: offsetY of the height plus the
            // margin, measured from the bottom.
            const auto labelY = h * axis->offsetY + labelMargin;

            if (lines)
            {
                if (! first && ! last)
                {
                    // Truncated to a whole pixel; for example x 123.7 draws at 123.
                    const auto lineX = (float) (int) x;
                    nvgBeginPath (ctx);
                    nvgMoveTo (ctx, lineX, h);
                    nvgLineTo (ctx, lineX, 0.0f);
                    nvgStroke (ctx);
                }
            }
            else if (isInView (entry.position))
            {
                // The first label starts at its graduation and the last one ends at it, so both
                // reach inwards from the edges; inner labels are centred on theirs.
                if (first)
                    drawLabel (ctx, x + labelMargin, labelY, text, axis->labelColor, alignLeft, alignBottom);
                else if (last)
                    drawLabel (ctx, x - labelMargin, labelY, text, axis->labelColor, alignRight, alignBottom);
                else
                    drawLabel (ctx, x, labelY, text, axis->labelColor, alignCentre, alignBottom);
            }
        }
        else
        {
            // The position and the axis's offsetY are both fractions of the height, measured up
            // from the bottom.
            const auto y = h * (axis->offsetY + entry.position);
            const auto labelX = w * axis->offsetX + labelMargin;

            if (lines)
            {
                if (! first && ! last)
                {
                    // The truncated upward position becomes NanoVG's downward y.
                    const auto lineY = h - (float) (int) y;
                    nvgBeginPath (ctx);
                    nvgMoveTo (ctx, 0.0f, lineY);
                    nvgLineTo (ctx, w, lineY);
                    nvgStroke (ctx);
                }
            }
            else if (isInView (axis->offsetY + entry.position))
            {
                // The first label is raised 9 pixels and the last one lowered 18, which moves both
                // inwards from the bottom and the top; getLabelShift still pulls back any label
                // that crosses an edge.
                if (first)
                    drawLabel (ctx, labelX, y + 9.0f, text, axis->labelColor, alignLeft, alignBottom);
                else if (last)
                    drawLabel (ctx, labelX, y - 18.0f, text, axis->labelColor, alignLeft, alignBottom);
                else
                    drawLabel (ctx, labelX, y, text, axis->labelColor, alignLeft, alignMiddle | alignBottom);
            }
        }
    }

    nvgRestore (ctx);
}

void SpectrumViewNVG::drawLabel (NVGcontext* ctx, float x, float y, const char* text, const int color[4],
                                 int halign, int valign)
{
    // Empty text gets no label, so it is never measured.
    if (text == nullptr || text[0] == '\0')
        return;

    const auto shift = getLabelShift (ctx, x, y, text, halign | valign);
    drawText (ctx, x + shift.x, y + shift.y, labelFontSize, text, color, halign, valign);
}

SpectrumViewNVG::Shift SpectrumViewNVG::getLabelShift (NVGcontext* ctx, float x, float y, const char* text,
                                                       int align) const
{
    const auto w = (float) width;
    const auto h = (float) height;
    float bounds[4] = {};

    nvgSave (ctx);
    nvgFontSize (ctx, labelFontSize);
    nvgFontFace (ctx, fontName);
    nvgTextAlign (ctx, align);
    // Measures at the NanoVG position where drawText will put the text, with the same size, face
    // and alignment, so the bounds match the drawn glyphs.
    nvgTextBounds (ctx, x, h - y, text, nullptr, bounds);
    nvgRestore (ctx);

    Shift shift;
    shift.x = fitShift (bounds[0], bounds[2], w);
    // NanoVG's y runs downwards; the label's y upwards.
    shift.y = -fitShift (bounds[1], bounds[3], h);
    return shift;
}

void SpectrumViewNVG::drawText (NVGcontext* ctx, float x, float y, float fontSize, const char* text,
                                const int color[4], int halign, int valign)
{
    if (text == nullptr || text[0] == '\0')
        return;

    nvgSave (ctx);
    nvgFontSize (ctx, fontSize);
    nvgFontFace (ctx, fontName);
    nvgFontBlur (ctx, 0.0f);
    nvgTextAlign (ctx, halign | valign);
    nvgFillColor (ctx, toNVGColor (color));
    nvgText (ctx, x, (float) height - y, text, nullptr);
    nvgRestore (ctx);
}

void SpectrumViewNVG::drawCurves (NVGcontext* ctx)
{
    // Drawn in list order, so later curves cover earlier ones.
    for (auto* curve : curves)
    {
        if (curve->fill)
            drawFillCurve (ctx, curve);
        else
            drawLineCurve (ctx, curve);
    }
}

void SpectrumViewNVG::setCurveDrawStyle (NVGcontext* ctx, Curve* curve)
{
    applyCurveStyle (ctx, *curve, curve->alpha, curve->fillAlpha, curve->lineWidth);
}

void SpectrumViewNVG::drawLineCurve (NVGcontext* ctx, Curve* curve)
{
    // A line needs at least two defined points.
    if (isCurveUndefined (curve->xValues, curve->yValues, 2))
        return;

    const auto h = (float) height;

    nvgSave (ctx);
    setCurveDrawStyle (ctx, curve);
    nvgBeginPath (ctx);

    // Undefined points are skipped, so the line bridges gaps.
    auto started = false;
    for (size_t i = 0; i < curve->xValues.size(); ++i)
    {
        if (! isPointDefined (*curve, i))
            continue;

        const auto x = curve->xValues[i];
        const auto y = h - curve->yValues[i];
        if (! started)
        {
            nvgMoveTo (ctx, x, y);
            started = true;
        }
        nvgLineTo (ctx, x, y);
    }

    nvgStroke (ctx);
    nvgRestore (ctx);
}

void SpectrumViewNVG::drawFillCurve (NVGcontext* ctx, Curve* curve)
{
    if (isCurveUndefined (curve->xValues, curve->yValues, 2))
        return;

    const auto h = (float) height;
    const auto w = curve->lineWidth;
    const auto n = curve->xValues.size();

    // isCurveUndefined has found at least two defined points, so both scans stop inside the
    // vectors with firstDefined below lastDefined.
    size_t firstDefined = 0;
    while (! isPointDefined (*curve, firstDefined))
        ++firstDefined;
    size_t lastDefined = n - 1;
    while (! isPointDefined (*curve, lastDefined))
        --lastDefined;

    nvgSave (ctx);
    setCurveDrawStyle (ctx, curve);
    nvgBeginPath (ctx);

    // The area closes one line width below the bottom and beyond both sides, so only the
    // top contour of its outline is seen.
    for (size_t i = firstDefined; i <= lastDefined; ++i)
    {
        if (! isPointDefined (*curve, i))
            continue;

        const auto x = curve->xValues[i];
        const auto y = h - curve->yValues[i];

        if (i == firstDefined)
        {
            // Starts out of view one line width below the bottom edge and rises to the first
            // point's height one line width to its left.
            nvgMoveTo (ctx, x - w, h + w);
            nvgLineTo (ctx, x - w, y);
        }

        nvgLineTo (ctx, x, y);

        if (i == lastDefined)
        {
            nvgLineTo (ctx, x + w, y);
            nvgLineTo (ctx, x + w, h + w);
            nvgClosePath (ctx);
        }
    }

    // The fill goes first, so the stroked outline stays on top of the area.
    nvgFill (ctx);
    nvgStroke (ctx);
    nvgRestore (ctx);
}

void SpectrumViewNVG::drawCurveDescriptions (NVGcontext* ctx)
{
    const auto h = (float) height;
    auto row = 0;

    for (auto* curve : curves)
    {
        if (curve->description == nullptr)
            continue;

        // Curves without a description take no row. Row r sits at h - 12 - 12r in upward
        // coordinates; for example h 200 gives 188 for row 0 and 176 for row 1, that is 12 and 24
        // pixels below the top.
        const auto y = (h - (legendRowStep * (float) row + 14.0f)) + 2.0f;
        ++row;

        // The swatch shows the curve's colours at full opacity, whatever the mix fades.
        nvgSave (ctx);
        // The swatch stroke uses the magnitude of lineWidth.
        applyCurveStyle (ctx, *curve, 1.0f, 1.0f, std::abs (curve->lineWidth));

        nvgBeginPath (ctx);
        // Converted back to NanoVG's downward y: the swatch lies at the height that drawText uses
        // for the middle of the text.
        nvgMoveTo (ctx, legendSwatchStart, h - y);
        nvgLineTo (ctx, legendSwatchEnd, h - y);
        nvgStroke (ctx);

        drawText (ctx, legendTextX, y, labelFontSize, curve->description.get(), curve->descriptionColor,
                  alignLeft, alignMiddle);
        nvgRestore (ctx);
    }
}

void SpectrumViewNVG::drawSeparatorY0 (NVGcontext* ctx)
{
    const auto w = (float) width;
    const auto h = (float) height;

    nvgSave (ctx);
    nvgStrokeWidth (ctx, 2.0f);
    nvgStrokeColor (ctx, nvgRGBA (147, 147, 147, 255));
    nvgBeginPath (ctx);
    // The 2-pixel stroke is centred one pixel above the bottom, so it covers exactly the last two
    // pixel rows.
    nvgMoveTo (ctx, 0.0f, h - 1.0f);
    nvgLineTo (ctx, w, h - 1.0f);
    nvgStroke (ctx);
    nvgRestore (ctx);
}

bool SpectrumViewNVG::isCurveUndefined (const std::vector<float>& x, const std::vector<float>& y, int minNumValues)
{
    // Mismatched lengths or no points count as undefined. Otherwise the scan stops as soon as
    // minNumValues points have both coordinates defined.
    if (x.size() != y.size() || x.empty())
        return true;

    auto numDefined = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (! Curve::isUndefined (x[i]) && ! Curve::isUndefined (y[i]))
            if (++numDefined >= minNumValues)
                return false;
    }
    return true;
}
} // namespace vk
