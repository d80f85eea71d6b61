#pragma once

#include "dsp/Scale.h"

#include <memory>
#include <string>
#include <vector>

namespace vk
{
// One axis of the spectrum display: graduations (a position along the axis and a label)
// and the style of its grid lines and labels. Filled by FreqAxis or AmpAxis on the message
// thread, read by the OpenGL render thread while a frame is drawn.
class Axis
{
public:
    struct Data
    {
        float position = 0.0f; // 0 at the start (left or bottom), 1 at the end
        std::string text;      // empty: grid line without a label
    };

    Axis();
    virtual ~Axis();

    Axis (const Axis&) = delete;
    Axis& operator= (const Axis&) = delete;

    void initHAxis (Scale::Type type, float min, float max, const int lineColor[4],
                    const int labelColor[4], float lineWidth, float offsetY);
    void initVAxis (Scale::Type type, float min, float max, const int lineColor[4],
                    const int labelColor[4], float lineWidth, float offsetX, float offsetY);
    void init (const int lineColor[4], const int labelColor[4], float lineWidth);

    // These two leave the stored positions stale until the next setData.
    void setMinMaxValues (float min, float max);
    void setScaleType (Scale::Type type);

    // Replaces the graduations by pairs of (value printed with "%g", label).
    void setData (const char* const data[][2], int numData);

    std::vector<Data> entries;
    Scale::Type scaleType = Scale::Type::linear;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    int lineColor[4] = { 0, 0, 0, 0 };
    int labelColor[4] = { 0, 0, 0, 0 };
    float offsetX = 0.0f; // x of the labels of a vertical axis, fraction of the view width
    float offsetY = 0.0f; // y of the labels of a horizontal axis, fraction of the view height
    float lineWidth = 1.0f;
    std::unique_ptr<Scale> scale;
};
} // namespace vk
