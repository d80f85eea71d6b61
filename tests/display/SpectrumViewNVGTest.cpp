/*
 * Drives SpectrumViewNVG against two recording contexts. recorder receives the view's drawing, and
 * reference receives direct NanoVG calls that produce the expected text. Each test sets the view
 * size, draws between beginFrame and endFrame, then checks the recorded calls in order. Geometry
 * is checked by bounding boxes or outlines, colours by exact 0..255 steps, and text by comparing
 * glyph quads vertex by vertex. Positions are NanoVG's, with y going down from the top, while
 * curve and axis values count up from the bottom.
 */
#include "RecordingNanoVG.h"

#include "display/Axis.h"
#include "display/Curve.h"
#include "display/SpectrumViewNVG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vk;

// Geometry and colours of what SpectrumViewNVG asks NanoVG to draw, checked on a recording
// back end. Text is compared with a direct nvgText call at the expected anchor and
// alignment: the glyph quads match only if both are the same.

namespace
{
using Call = RecordingNanoVG::Call;

struct Box
{
    // The bounds start inverted so that the first vertex sets all four; an empty list leaves them
    // inverted.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
};

Box boundsOf (const std::vector<NVGvertex>& vertices)
{
    Box b;
    for (const auto& v : vertices)
    {
        b.minX = std::min (b.minX, v.x);
        b.maxX = std::max (b.maxX, v.x);
        b.minY = std::min (b.minY, v.y);
        b.maxY = std::max (b.maxY, v.y);
    }
    return b;
}

void expectColour (const NVGcolor& c, int r, int g, int b, int a)
{
    // NanoVG colours are 0..1 floats. Scaled back to 0..255 with a tolerance of 0.01, every step
    // must match exactly.
    EXPECT_NEAR (c.r * 255.0f, (float) r, 0.01f);
    EXPECT_NEAR (c.g * 255.0f, (float) g, 0.01f);
    EXPECT_NEAR (c.b * 255.0f, (float) b, 0.01f);
    EXPECT_NEAR (c.a * 255.0f, (float) a, 0.01f);
}

struct SpectrumViewNVGTest : public ::testing::Test
{
    // The glyph quads of a text drawn at (x, y) NanoVG coordinates.
    std::vector<NVGvertex> referenceText (float width, float height, float x, float y, const char* text, int align)
    {
        // Uses reference rather than recorder, so building the expected quads adds nothing to the
        // calls under test.
        reference.beginFrame (width, height);
        nvgFontSize (reference.get(), 12.0f);
        nvgFontFace (reference.get(), "Roboto-Bold");
        nvgTextAlign (reference.get(), align);
        nvgFillColor (reference.get(), nvgRGBA (255, 255, 255, 255));
        nvgText (reference.get(), x, y, text, nullptr);
        reference.endFrame();
        // The text's triangles are the last recorded call. An empty result is rejected by
        // expectSameText.
        return reference.calls.empty() ? std::vector<NVGvertex>() : reference.calls.back().vertices;
    }

    void expectSameText (const Call& call, const std::vector<NVGvertex>& expected)
    {
        ASSERT_EQ (call.kind, Call::Kind::triangles);
        ASSERT_EQ (call.vertices.size(), expected.size());
        ASSERT_FALSE (expected.empty());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (call.vertices[i].x, expected[i].x, 1e-3f);
            EXPECT_NEAR (call.vertices[i].y, expected[i].y, 1e-3f);
        }
    }

    std::vector<const Call*> callsOf (Call::Kind kind) const
    {
        std::vector<const Call*> result;
        // The pointers point into recorder.calls and stay valid only until the next beginFrame
        // clears it.
        for (const auto& c : recorder.calls)
            if (c.kind == kind)
                result.push_back (&c);
        return result;
    }

    RecordingNanoVG recorder;
    RecordingNanoVG reference;
    SpectrumViewNVG view;
};
} // namespace

TEST_F (SpectrumViewNVGTest, HorizontalAxisLinesAndLabels)
{
    // A null context means the back end failed to start, and every later call needs it.
    ASSERT_NE (recorder.get(), nullptr);
    Axis axis;
    const int line[4] = { 48, 48, 48, 255 };
    const int label[4] = { 255, 255, 255, 255 };
    axis.initHAxis (Scale::Type::linear, 0.0f, 1.0f, line, label, 1.25f, 0.0f);
    const char* data[][2] = { { "0", "L" }, { "0.5", "mid" }, { "1", "R" } };
    axis.setData (data, 3);

    view.setViewSize (457, 200);
    recorder.beginFrame (457, 200);
    // The third argument selects the horizontal axis. The fourth selects grid lines when true and
    // labels when false.
    view.drawAxis (recorder.get(), &axis, true, true);
    recorder.endFrame();

    // One grid line only, the middle one, at the truncated x = 228, full height.
    ASSERT_EQ (recorder.calls.size(), 1u);
    const auto& stroke = recorder.calls[0];
    EXPECT_EQ (stroke.kind, Call::Kind::stroke);
    expectColour (stroke.color, 48, 48, 48, 255);
    EXPECT_FLOAT_EQ (stroke.strokeWidth, 1.25f);
    const auto box = boundsOf (stroke.paths.at (0));
    // 0.5 × 457 = 228.5 is truncated to 228 for the line. The graduations at 0 and 1 lie on the
    // edges and get no line.
    EXPECT_NEAR ((box.minX + box.maxX) * 0.5f, 228.0f, 1e-3f);
    EXPECT_NEAR (box.minY, 0.0f, 1.0f);
    EXPECT_NEAR (box.maxY, 200.0f, 1.0f);

    recorder.beginFrame (457, 200);
    view.drawAxis (recorder.get(), &axis, true, false);
    recorder.endFrame();

    // Labels sit 2.4 pixels above the bottom: the edge ones inset, the middle one centred.
    ASSERT_EQ (recorder.calls.size(), 3u);
    // y 197.6 = 200 - 2.4. The edge labels are aligned inward, with the right one ending at 457 -
    // 2.4 = 454.6. The middle label keeps the untruncated 228.5, unlike the grid line.
    expectSameText (recorder.calls[0], referenceText (457, 200, 2.4f, 197.6f, "L", NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM));
    expectSameText (recorder.calls[1], referenceText (457, 200, 228.5f, 197.6f, "mid", NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM));
    expectSameText (recorder.calls[2], referenceText (457, 200, 454.6f, 197.6f, "R", NVG_ALIGN_RIGHT | NVG_ALIGN_BOTTOM));
    expectColour (recorder.calls[1].color, 255, 255, 255, 255);
}

// Labels near the ends of an axis would be cut off by the edge of the view: they move inside,
// as far from the edge as the outermost labels. Graduations outside the view get no label.
TEST_F (SpectrumViewNVGTest, LabelsThatWouldCrossAnEdgeMoveInside)
{
    Axis axis;
    const int line[4] = { 48, 48, 48, 255 };
    const int label[4] = { 255, 255, 255, 255 };
    axis.initHAxis (Scale::Type::linear, 0.0f, 1.0f, line, label, 1.25f, 0.0f);
    // The entries at -1 and 2 have empty text and 1.2 lies beyond the right edge, so only 10Hz,
    // mid and 20kHz are drawn.
    const char* data[][2] = { { "-1", "" }, { "0.004", "10Hz" }, { "0.5", "mid" }, { "0.985", "20kHz" },
                              { "1.2", "40kHz" }, { "2", "" } };
    axis.setData (data, 6);

    view.setViewSize (456, 236);
    recorder.beginFrame (456, 236);
    view.drawAxis (recorder.get(), &axis, true, false);
    recorder.endFrame();

    ASSERT_EQ (recorder.calls.size(), 3u) << "nothing for the graduation beyond the right edge";
    const auto left = boundsOf (recorder.calls[0].vertices);
    const auto right = boundsOf (recorder.calls[2].vertices);
    EXPECT_GE (left.minX, 0.0f);
    EXPECT_LE (right.maxX, 456.0f);

    // Centred on their graduations they would cross the edges; moved, their extents end 2.4
    // pixels inside (to the whole pixel the glyphs are placed on). The middle label stays centred.
    float bounds[4];
    // The same font state as the labels, so the measured width matches the drawn text.
    nvgFontSize (recorder.get(), 12.0f);
    nvgFontFace (recorder.get(), "Roboto-Bold");
    nvgTextAlign (recorder.get(), NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM);
    const auto halfWidth = nvgTextBounds (recorder.get(), 0.0f, 0.0f, "20kHz", nullptr, bounds) * 0.5f;
    // Precondition: centred at 0.985 × 456 = 449.16, the label would pass x 456. If it did not,
    // the test would prove nothing.
    ASSERT_GT (456.0f * 0.985f + halfWidth, 456.0f);

    // getLabelShift returns the offset to add to the anchor. For an overflow on the right, x is
    // negative and y stays 0.
    const auto rightShift = view.getLabelShift (recorder.get(), 456.0f * 0.985f, 2.4f, "20kHz", NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM);
    EXPECT_LT (rightShift.x, 0.0f);
    EXPECT_FLOAT_EQ (rightShift.y, 0.0f);
    expectSameText (recorder.calls[2], referenceText (456, 236, 456.0f * 0.985f + rightShift.x, 233.6f, "20kHz",
                                                      NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM));
    nvgTextBounds (recorder.get(), 456.0f * 0.985f + rightShift.x, 0.0f, "20kHz", nullptr, bounds);
    // The tolerance is one pixel because the glyphs snap to whole pixels.
    EXPECT_NEAR (bounds[2], 456.0f - 2.4f, 1.0f);

    // At 0.004 × 456 = 1.82, the centred label would start left of 0, so it moves right.
    const auto leftShift = view.getLabelShift (recorder.get(), 456.0f * 0.004f, 2.4f, "10Hz", NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM);
    EXPECT_GT (leftShift.x, 0.0f);
    nvgTextBounds (recorder.get(), 456.0f * 0.004f + leftShift.x, 0.0f, "10Hz", nullptr, bounds);
    EXPECT_NEAR (bounds[0], 2.4f, 1.0f);

    expectSameText (recorder.calls[1], referenceText (456, 236, 228.0f, 233.6f, "mid", NVG_ALIGN_CENTER | NVG_ALIGN_BOTTOM));

    // A label over the top edge of the view moves down the same way.
    const auto topShift = view.getLabelShift (recorder.get(), 6.0f, 234.0f, "0dB", NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE);
    EXPECT_LT (topShift.y, 0.0f);
    EXPECT_FLOAT_EQ (topShift.x, 0.0f);
}

TEST_F (SpectrumViewNVGTest, VerticalAxisLinesAndLabels)
{
    Axis axis;
    const int line[4] = { 48, 48, 48, 255 };
    const int label[4] = { 255, 255, 255, 255 };
    axis.initVAxis (Scale::Type::linear, 0.0f, 1.0f, line, label, 1.25f, 0.00862069f, 0.0f);
    const char* data[][2] = { { "0", "bottom" }, { "0.25", "quarter" }, { "0.5", "" }, { "1", "top" } };
    axis.setData (data, 4);

    view.setViewSize (456, 200);
    recorder.beginFrame (456, 200);
    // Lines are drawn only at inner graduations. 0.25 maps to 200 - 50 = 150 in NanoVG's y.
    view.drawAxis (recorder.get(), &axis, false, true);
    recorder.endFrame();

    // Lines at the inner graduations only: 0.25 and 0.5 (y 50 and 100 from the bottom).
    ASSERT_EQ (recorder.calls.size(), 2u);
    // Lines come in entry order. The entry at 0.5 has empty text but still gets a line.
    const auto quarter = boundsOf (recorder.calls[0].paths.at (0));
    EXPECT_NEAR ((quarter.minY + quarter.maxY) * 0.5f, 150.0f, 1e-3f);
    EXPECT_NEAR (quarter.minX, 0.0f, 1.0f);
    EXPECT_NEAR (quarter.maxX, 456.0f, 1.0f);
    const auto half = boundsOf (recorder.calls[1].paths.at (0));
    EXPECT_NEAR ((half.minY + half.maxY) * 0.5f, 100.0f, 1e-3f);

    recorder.beginFrame (456, 200);
    view.drawAxis (recorder.get(), &axis, false, false);
    recorder.endFrame();

    // Labels at x = 456/116 + 2.4 = 6.33; the first 9 pixels up, the last 18 pixels down,
    // the empty one skipped.
    const auto x = 456.0f * 0.00862069f + 2.4f;
    // Checks the arithmetic behind the expected anchor.
    EXPECT_NEAR (x, 6.331f, 1e-3f);
    ASSERT_EQ (recorder.calls.size(), 3u);
    // The quarter label's expected alignment combines the middle and bottom flags, while the edge
    // labels keep bottom alignment at their moved anchors.
    expectSameText (recorder.calls[0], referenceText (456, 200, x, 200.0f - 9.0f, "bottom", NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM));
    expectSameText (recorder.calls[1], referenceText (456, 200, x, 150.0f, "quarter",
                                                      NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE | NVG_ALIGN_BOTTOM));
    expectSameText (recorder.calls[2], referenceText (456, 200, x, 18.0f, "top", NVG_ALIGN_LEFT | NVG_ALIGN_BOTTOM));
}

TEST_F (SpectrumViewNVGTest, FilledCurveClosesBelowAndBesideTheView)
{
    Curve curve (3);
    curve.setFill (true);
    curve.setColor (49, 188, 255);
    curve.setFillColor (49, 188, 255, 127);
    curve.setLineWidth (2.0f);
    curve.setAlpha (0.5f);
    curve.setViewSize (100.0f, 50.0f);
    curve.setValues ({ 0.2f, 0.6f, 0.4f }, false, false); // x 0, 50, 100; y 10, 30, 20

    view.setViewSize (100, 50);
    recorder.beginFrame (100, 50);
    // The fill is recorded first, then the outline stroke over it.
    view.drawFillCurve (recorder.get(), &curve);
    recorder.endFrame();

    ASSERT_EQ (recorder.calls.size(), 2u);
    const auto& fill = recorder.calls[0];
    ASSERT_EQ (fill.kind, Call::Kind::fill);
    // Colours are truncated to whole steps: 127/255 opacity stays 127, alpha 0.5 gives 127.
    expectColour (fill.color, 49, 188, 255, 127);
    // The stroke also takes alpha 0.5: 255 × 0.5 = 127.5, truncated to 127.
    expectColour (recorder.calls[1].color, 49, 188, 255, 127);
    EXPECT_FLOAT_EQ (recorder.calls[1].strokeWidth, 2.0f);

    // The outline runs along the curve points, is extended 2 px beyond each side at the end
    // heights, and closes at y 52, 2 px below the view. This keeps the fill's edges outside the
    // view.
    const std::vector<std::pair<float, float>> expected {
        { -2, 52 }, { -2, 40 }, { 0, 40 }, { 50, 20 }, { 100, 30 }, { 102, 30 }, { 102, 52 }
    };
    const auto& points = fill.paths.at (0);
    ASSERT_EQ (points.size(), expected.size());

    // NanoVG may start the closed path elsewhere or reverse it to fix its winding; the
    // outline is the same.
    auto sameAt = [&] (size_t shift, bool reversed)
    {
        const auto n = expected.size();
        for (size_t i = 0; i < n; ++i)
        {
            // The reversed order walks the list backwards from shift. For example, shift 0
            // reversed reads 0, 6, 5 and so on.
            const auto& e = expected[reversed ? (shift + n - i) % n : (shift + i) % n];
            if (std::abs (points[i].x - e.first) > 1e-4f || std::abs (points[i].y - e.second) > 1e-4f)
                return false;
        }
        return true;
    };
    bool found = false;
    // Tries every starting point in both directions.
    for (size_t shift = 0; shift < expected.size(); ++shift)
        found = found || sameAt (shift, false) || sameAt (shift, true);
    EXPECT_TRUE (found) << "fill outline differs from the expected closed area";
}

TEST_F (SpectrumViewNVGTest, LineCurveBridgesUndefinedPointsAndNeedsTwo)
{
    Curve curve (4);
    curve.setColor (200, 200, 255);
    curve.setViewSize (100.0f, 50.0f);
    curve.setValues ({ 0.2f, 0.6f, 0.4f, 0.8f }, false, false);
    // With point 1 undefined, the line joins point 0 directly to point 2.
    curve.yValues[1] = Curve::UNDEFINED_VALUE;

    view.setViewSize (100, 50);
    recorder.beginFrame (100, 50);
    view.drawLineCurve (recorder.get(), &curve);
    recorder.endFrame();

    ASSERT_EQ (recorder.calls.size(), 1u);
    ASSERT_EQ (recorder.calls[0].paths.size(), 1u);
    expectColour (recorder.calls[0].color, 200, 200, 255, 255);
    const auto box = boundsOf (recorder.calls[0].paths[0]);
    // Points (0, 40), (66.7, 30), (100, 10) in NanoVG coordinates, 1.5 pixels wide, butt ends.
    EXPECT_NEAR (box.minX, 0.0f, 0.5f);
    // The tolerances allow for half of the 1.5 px width around the end points.
    EXPECT_NEAR (box.maxX, 100.0f, 0.5f);
    EXPECT_NEAR (box.minY, 10.0f, 1.0f);
    EXPECT_NEAR (box.maxY, 40.0f, 1.0f);

    // One defined point, or point arrays of different lengths: nothing.
    Curve lonely (3);
    // Only the first point has a defined x, so fewer than two points remain.
    lonely.xValues = { 1.0f, Curve::UNDEFINED_VALUE, Curve::UNDEFINED_VALUE };
    lonely.yValues = { 1.0f, 2.0f, 3.0f };
    Curve uneven (3);
    // Two x values against three y values.
    uneven.xValues = { 1.0f, 2.0f };
    uneven.yValues = { 1.0f, 2.0f, 3.0f };

    recorder.beginFrame (100, 50);
    view.drawLineCurve (recorder.get(), &lonely);
    view.drawFillCurve (recorder.get(), &lonely);
    view.drawLineCurve (recorder.get(), &uneven);
    recorder.endFrame();
    // Neither the line nor the fill records anything for these curves.
    EXPECT_TRUE (recorder.calls.empty());
}

TEST_F (SpectrumViewNVGTest, UndefinedCurveDetection)
{
    const auto u = Curve::UNDEFINED_VALUE;
    // The last two cases differ only in point 2. With its y undefined, one full point remains and
    // the curve is undefined; with it defined, two remain.
    EXPECT_TRUE (SpectrumViewNVG::isCurveUndefined ({}, {}, 0));
    EXPECT_TRUE (SpectrumViewNVG::isCurveUndefined ({ 1, 2 }, { 1 }, 1));
    EXPECT_TRUE (SpectrumViewNVG::isCurveUndefined ({ 1, u, 3 }, { 1, 2, u }, 2));
    EXPECT_FALSE (SpectrumViewNVG::isCurveUndefined ({ 1, u, 3 }, { 1, 2, 3 }, 2));
}

TEST_F (SpectrumViewNVGTest, FrameOrderLegendAndSeparator)
{
    Axis hAxis, vAxis;
    const int line[4] = { 48, 48, 48, 255 };
    const int label[4] = { 255, 255, 255, 255 };
    hAxis.initHAxis (Scale::Type::linear, 0.0f, 1.0f, line, label, 1.25f, 0.0f);
    vAxis.initVAxis (Scale::Type::linear, 0.0f, 1.0f, line, label, 1.25f, 0.0f, 0.0f);
    const char* data[][2] = { { "0", "" }, { "0.5", "x" }, { "1", "" } };
    hAxis.setData (data, 3);
    vAxis.setData (data, 3);

    const int legend[4] = { 170, 170, 170, 255 };
    Curve ketra (2), harmonic (2), out (2), unnamed (2);
    ketra.setDescription ("ketra", legend);
    ketra.setColor (49, 188, 255);
    ketra.setFill (true);
    ketra.setAlpha (0.0f); // faded out by the mix: the legend still shows it
    harmonic.setDescription ("harmo", legend);
    harmonic.setColor (162, 61, 243);
    harmonic.setLineWidth (-3.0f);
    out.setDescription ("out", legend);
    out.setColor (200, 200, 255);

    view.setViewSize (456, 236);
    view.setHAxis (&hAxis);
    view.setVAxis (&vAxis);
    // unnamed has no description, so it is drawn but gets no legend row. The list order sets the
    // drawing order.
    for (auto* c : { &ketra, &unnamed, &harmonic, &out })
    {
        view.addCurve (c);
        c->setValues ({ 0.1f, 0.2f }, false, false);
    }

    recorder.beginFrame (456, 236);
    view.draw (recorder.get());
    recorder.endFrame();
    const auto& calls = recorder.calls;

    // Grid lines (h, v), curves (ketra fill + stroke, three lines), labels (h, v),
    // legend (swatch + text per described curve), separator.
    ASSERT_EQ (calls.size(), 2u + 5u + 2u + 6u + 1u);
    EXPECT_EQ (calls[0].kind, Call::Kind::stroke);
    expectColour (calls[0].color, 48, 48, 48, 255);
    // Index 2 is the ketra fill after the two grid strokes. Indices 7 and 8 are the single labels
    // of the two axes.
    EXPECT_EQ (calls[2].kind, Call::Kind::fill);
    EXPECT_EQ (calls[7].kind, Call::Kind::triangles);
    EXPECT_EQ (calls[8].kind, Call::Kind::triangles);

    // Legend rows 12, 24 and 36 pixels below the top, swatches from x 40 to 60, opaque.
    const int rowColours[3][3] = { { 49, 188, 255 }, { 162, 61, 243 }, { 200, 200, 255 } };
    const char* rowTexts[3] = { "ketra", "harmo", "out" };
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE (rowTexts[row]);
        // Legend calls start at index 9 and alternate between swatch and text.
        const auto& swatch = calls[9 + 2 * (size_t) row];
        ASSERT_EQ (swatch.kind, Call::Kind::stroke);
        // Alpha is 255 even for ketra, whose curve alpha is 0, so the swatch is drawn opaque.
        expectColour (swatch.color, rowColours[row][0], rowColours[row][1], rowColours[row][2], 255);
        const auto box = boundsOf (swatch.paths.at (0));
        EXPECT_NEAR ((box.minY + box.maxY) * 0.5f, 12.0f * (float) (row + 1), 1e-3f);
        EXPECT_NEAR (box.minX, 40.0f, 2.0f);
        EXPECT_NEAR (box.maxX, 60.0f, 2.0f);

        const auto& text = calls[10 + 2 * (size_t) row];
        expectColour (text.color, 170, 170, 170, 255);
        // The text is anchored at x 65, five pixels right of the swatch end, and centred on the
        // row.
        expectSameText (text, referenceText (456, 236, 65.0f, 12.0f * (float) (row + 1), rowTexts[row],
                                             NVG_ALIGN_LEFT | NVG_ALIGN_MIDDLE));
    }
    EXPECT_FLOAT_EQ (calls[11].strokeWidth, 3.0f); // |line width|

    // The curves keep their own values after the legend.
    EXPECT_FLOAT_EQ (ketra.alpha, 0.0f);
    EXPECT_FLOAT_EQ (harmonic.lineWidth, -3.0f);

    const auto& separator = calls.back();
    ASSERT_EQ (separator.kind, Call::Kind::stroke);
    expectColour (separator.color, 147, 147, 147, 255);
    EXPECT_FLOAT_EQ (separator.strokeWidth, 2.0f);
    const auto box = boundsOf (separator.paths.at (0));
    // A 2 px line centred at y 235 covers the last two rows of the view, which is 236 high.
    EXPECT_NEAR ((box.minY + box.maxY) * 0.5f, 235.0f, 1e-3f);
    EXPECT_NEAR (box.minX, 0.0f, 1.5f);
    EXPECT_NEAR (box.maxX, 456.0f, 1.5f);
}
