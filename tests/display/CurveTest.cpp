#include "display/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vk;

namespace
{
float dBToAmp (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

std::vector<float> ramp (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) i / (float) (n - 1);
    return v;
}
} // namespace

TEST (Curve, StartsUndefinedWithDefaultStyle)
{
    Curve curve (8);
    ASSERT_EQ (curve.xValues.size(), 8u);
    ASSERT_EQ (curve.yValues.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (Curve::isUndefined (curve.xValues[i]));
        EXPECT_TRUE (Curve::isUndefined (curve.yValues[i]));
    }
    EXPECT_EQ (curve.description, nullptr);
    EXPECT_FLOAT_EQ (curve.lineWidth, 1.5f);
    EXPECT_FLOAT_EQ (curve.alpha, 1.0f);
    EXPECT_FALSE (curve.fill);
    EXPECT_FLOAT_EQ (curve.viewWidth, 256.0f);
    EXPECT_FLOAT_EQ (curve.viewHeight, 256.0f);
}

TEST (Curve, UndefinedMarkerIsComparedInDouble)
{
    // The float nearest to 1e16 lies above it, so the marker itself counts as undefined.
    EXPECT_GT ((double) Curve::UNDEFINED_VALUE, 1e16);
    EXPECT_TRUE (Curve::isUndefined (Curve::UNDEFINED_VALUE));
    EXPECT_FALSE (Curve::isUndefined (9.9e15f));
    EXPECT_FALSE (Curve::isUndefined (-1e20f));
}

TEST (Curve, PlainValuesSpreadOverTruncatedViewSize)
{
    Curve curve (256);
    curve.setViewSize (300.7f, 100.2f);

    const auto values = ramp (256);
    curve.setValues (values, false, false);

    ASSERT_EQ (curve.xValues.size(), 256u);
    EXPECT_FLOAT_EQ (curve.xValues.front(), 0.0f);
    EXPECT_NEAR (curve.xValues.back(), 300.0f, 1e-3f);
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_NEAR (curve.xValues[i], 300.0f * (float) i / 255.0f, 1e-3f);
        EXPECT_FLOAT_EQ (curve.yValues[i], values[i] * 100.0f);
    }
}

TEST (Curve, SingleValueSitsAtTheLeftEdge)
{
    Curve curve (4);
    curve.setValues ({ 0.5f }, false, false);
    ASSERT_EQ (curve.xValues.size(), 1u);
    EXPECT_FLOAT_EQ (curve.xValues[0], 0.0f);
    EXPECT_FLOAT_EQ (curve.yValues[0], 128.0f);
}

TEST (Curve, LinearYScaleNormalisesOverItsRange)
{
    Curve curve (3);
    curve.setViewSize (100.0f, 200.0f);
    curve.setYScale (Scale::Type::linear, 10.0f, 20.0f);
    curve.setValues ({ 10.0f, 15.0f, 25.0f }, false, true);

    EXPECT_NEAR (curve.yValues[0], 0.0f, 1e-4f);
    EXPECT_NEAR (curve.yValues[1], 100.0f, 1e-4f);
    EXPECT_NEAR (curve.yValues[2], 300.0f, 1e-3f); // not clamped
}

TEST (Curve, DecibelYScaleMapsAmplitudes)
{
    Curve curve (3);
    curve.setViewSize (100.0f, 120.0f);
    curve.setYScale (Scale::Type::dB, -120.0f, 0.0f);
    curve.setValues ({ 1.0f, dBToAmp (-60.0f), 0.0f }, false, true);

    EXPECT_NEAR (curve.yValues[0], 120.0f, 1e-3f);
    EXPECT_NEAR (curve.yValues[1], 60.0f, 1e-3f);
    EXPECT_NEAR (curve.yValues[2], 0.0f, 1e-6f);
}

TEST (Curve, LogXScaleBendsThePositions)
{
    Curve curve (5);
    curve.setViewSize (400.0f, 100.0f);
    curve.setXScale (Scale::Type::log, 0.0f, 22050.0f);
    curve.setValues ({ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, true, false);

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (curve.xValues[i], 400.0f * Scale::applyScale (Scale::Type::log, (float) i / 4.0f, 0.0f, 22050.0f), 1e-3f);
    // The logarithmic axis gives the low end more room than a linear one.
    EXPECT_GT (curve.xValues[1], 100.0f);
    EXPECT_NEAR (curve.xValues[4], 400.0f, 1e-3f);
}

TEST (Curve, ColourSettersConvertTo01AndResetOpacity)
{
    Curve curve (2);
    curve.setAlpha (0.3f);
    curve.setColor (255, 51, 0);
    EXPECT_FLOAT_EQ (curve.alpha, 1.0f);
    EXPECT_FLOAT_EQ (curve.color[0], 1.0f);
    EXPECT_FLOAT_EQ (curve.color[1], 0.2f);
    EXPECT_FLOAT_EQ (curve.color[2], 0.0f);

    curve.setFillColor (49, 188, 255, 127);
    EXPECT_FLOAT_EQ (curve.fillAlpha, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ (curve.fillColor[0], 49.0f / 255.0f);
    EXPECT_FLOAT_EQ (curve.fillColor[2], 1.0f);
}

TEST (Curve, ClearValuesKeepsTheLength)
{
    Curve curve (3);
    curve.setValues ({ 0.1f, 0.2f, 0.3f, 0.4f }, false, false);
    curve.clearValues();
    ASSERT_EQ (curve.xValues.size(), 4u);
    for (auto v : curve.yValues)
        EXPECT_TRUE (Curve::isUndefined (v));
}

TEST (Curve, DescriptionIsCopiedAndCutAt255Characters)
{
    Curve curve (2);
    const int colour[4] = { 1, 2, 3, 4 };
    curve.setDescription ("ketra", colour);
    EXPECT_STREQ (curve.description.get(), "ketra");
    EXPECT_EQ (curve.descriptionColor[3], 4);

    const std::string longText (300, 'x');
    curve.setDescription (longText.c_str(), colour);
    EXPECT_EQ (std::string (curve.description.get()), std::string (255, 'x'));
}
