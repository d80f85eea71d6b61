#include "display/Curve.h"

#include <algorithm>
#include <cstring>

namespace vk
{
Curve::Curve (int numValuesIn)
    : numValues (std::max (0, numValuesIn)),
      xValues ((size_t) numValues, UNDEFINED_VALUE),
      yValues ((size_t) numValues, UNDEFINED_VALUE),
      scale (std::make_unique<Scale>())
{
}

Curve::~Curve() = default;

void Curve::setDescription (const char* text, const int colorIn[4])
{
    description = std::make_unique<char[]> ((size_t) descriptionSize); // zeroed
    if (text != nullptr)
        std::strncpy (description.get(), text, (size_t) descriptionSize - 1);

    for (int i = 0; i < 4; ++i)
        descriptionColor[i] = colorIn[i];
}

void Curve::setXScale (Scale::Type type, float min, float max)
{
    xScaleType = type;
    xMin = min;
    xMax = max;
}

void Curve::setYScale (Scale::Type type, float min, float max)
{
    yScaleType = type;
    yMin = min;
    yMax = max;
}

void Curve::getYScale (Scale::Type* type, float* min, float* max) const
{
    *type = yScaleType;
    *min = yMin;
    *max = yMax;
}

void Curve::setColor (int r, int g, int b)
{
    color[0] = (float) r / 255.0f;
    color[1] = (float) g / 255.0f;
    color[2] = (float) b / 255.0f;
    alpha = 1.0f;
}

void Curve::setFillColor (int r, int g, int b, int a)
{
    fillColor[0] = (float) r / 255.0f;
    fillColor[1] = (float) g / 255.0f;
    fillColor[2] = (float) b / 255.0f;
    fillAlpha = (float) a / 255.0f;
}

void Curve::setViewSize (float width, float height)
{
    viewWidth = width;
    viewHeight = height;
}

void Curve::clearValues()
{
    std::fill (xValues.begin(), xValues.end(), UNDEFINED_VALUE);
    std::fill (yValues.begin(), yValues.end(), UNDEFINED_VALUE);
}

void Curve::setValues (const std::vector<float>& values, bool applyXScale, bool applyYScale)
{
    const auto width = (float) (int) viewWidth;
    const auto height = (float) (int) viewHeight;
    const auto n = values.size();

    // Running single-precision sum, as the x positions have always been accumulated.
    xValues.resize (n);
    const auto step = n > 1 ? (float) (1.0 / (double) (n - 1)) : 0.0f;
    auto x = 0.0f;
    for (auto& v : xValues)
    {
        v = x;
        x += step;
    }

    if (applyXScale)
        scale->applyScaleForEach (xScaleType, &xValues, xMin, xMax);

    for (auto& v : xValues)
        v *= width;

    yValues.assign (values.begin(), values.end());

    if (applyYScale)
    {
        const auto type = yScaleType == Scale::Type::linear ? Scale::Type::normalized : yScaleType;
        scale->applyScaleForEach (type, &yValues, yMin, yMax);
    }

    for (auto& v : yValues)
        v *= height;
}
} // namespace vk
