#pragma once

#include "dsp/Scale.h"

#include <memory>
#include <vector>

namespace vk
{
// One drawable trace of the spectrum display: its points in view pixels (x from the left
// edge, y from the bottom edge), its look, its legend text and the scales that map raw
// values onto the view. Written on the message thread, read by the OpenGL render thread
// while a frame is drawn (the framework serialises the two, see OpenGLNanoVGComponent).
class Curve
{
public:
    // A point whose x or y is at least 1e16 (compared in double) is undefined and skipped
    // by the renderer. The float nearest to 1e16 lies slightly above it.
    static constexpr float UNDEFINED_VALUE = 1e16f;
    static bool isUndefined (float v) { return (double) v >= 1e16; }

    // Longest legend text kept: the description buffer holds 255 characters and a terminator.
    static constexpr int descriptionSize = 256;

    explicit Curve (int numValues);
    virtual ~Curve();

    Curve (const Curve&) = delete;
    Curve& operator= (const Curve&) = delete;

    // Longer texts are cut to 255 characters.
    void setDescription (const char* text, const int color[4]);

    void setXScale (Scale::Type type, float min, float max);
    void setYScale (Scale::Type type, float min, float max);
    void getYScale (Scale::Type* type, float* min, float* max) const;

    // Components 0-255; also makes the line opaque again.
    void setColor (int r, int g, int b);
    void setFillColor (int r, int g, int b, int a);
    void setAlpha (float a) { alpha = a; }
    void setFillAlpha (float a) { fillAlpha = a; }
    void setLineWidth (float w) { lineWidth = w; }
    void setFill (bool f) { fill = f; }

    // Takes effect at the next setValues.
    void setViewSize (float width, float height);

    void clearValues();

    // Spreads the values evenly over 0-1 in x, optionally through the x scale, optionally
    // maps them through the y scale (linear normalises over yMin-yMax), then scales both to
    // the view size (truncated to whole pixels). Allocates only when the length changes.
    void setValues (const std::vector<float>& values, bool applyXScale, bool applyYScale);

    // Style and points, read by the renderer.
    std::unique_ptr<char[]> description;
    int descriptionColor[4] = { 0, 0, 0, 0 };

    Scale::Type xScaleType = Scale::Type::linear;
    float xMin = 0.0f;
    float xMax = 1.0f;

    Scale::Type yScaleType = Scale::Type::linear;
    float yMin = 0.0f;
    float yMax = 1.0f;

    float color[3] = { 0.0f, 0.0f, 0.0f };
    float alpha = 1.0f;

    bool fill = false;
    float fillColor[3] = { 0.0f, 0.0f, 0.0f };
    float fillAlpha = 1.0f;

    float lineWidth = 1.5f;

    int numValues;
    std::vector<float> xValues;
    std::vector<float> yValues;

    float viewWidth = 256.0f;
    float viewHeight = 256.0f;

    std::unique_ptr<Scale> scale;
};
} // namespace vk
