#include "display/Axis.h"

#include <cstdlib>

namespace vk
{
Axis::Axis() : scale (std::make_unique<Scale>()) {}

Axis::~Axis() = default;

void Axis::initHAxis (Scale::Type type, float min, float max, const int lineColorIn[4],
                      const int labelColorIn[4], float lineWidthIn, float offsetYIn)
{
    initVAxis (type, min, max, lineColorIn, labelColorIn, lineWidthIn, 0.0f, offsetYIn);
}

void Axis::initVAxis (Scale::Type type, float min, float max, const int lineColorIn[4],
                      const int labelColorIn[4], float lineWidthIn, float offsetXIn, float offsetYIn)
{
    scaleType = type;
    minValue = min;
    maxValue = max;
    init (lineColorIn, labelColorIn, lineWidthIn);
    offsetX = offsetXIn;
    offsetY = offsetYIn;
}

void Axis::init (const int lineColorIn[4], const int labelColorIn[4], float lineWidthIn)
{
    for (int i = 0; i < 4; ++i)
    {
        lineColor[i] = lineColorIn[i];
        labelColor[i] = labelColorIn[i];
    }
    lineWidth = lineWidthIn;
}

void Axis::setMinMaxValues (float min, float max)
{
    minValue = min;
    maxValue = max;
}

void Axis::setScaleType (Scale::Type type)
{
    scaleType = type;
}

void Axis::setData (const char* const data[][2], int numData)
{
    entries.resize ((size_t) (numData > 0 ? numData : 0));

    // A collapsed range is not divided by: every graduation then sits at the start.
    const auto range = maxValue - minValue;
    const auto rangeInv = range > 1e-15f ? 1.0f / range : 0.0f;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto v = (float) std::atof (data[i][0]);
        const auto p = (v - minValue) * rangeInv;
        entries[i].position = scale->applyScale (scaleType, p, minValue, maxValue);
        entries[i].text = data[i][1];
    }
}
} // namespace vk
