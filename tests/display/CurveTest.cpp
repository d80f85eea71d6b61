#include "display/Curve.h"
#include "display/SmoothAvgHistogramDB.h"
#include "display/SmoothCurveDB.h"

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

//==============================================================================
// Curve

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
    curve.setYScale (Scale::LINEAR, 10.0f, 20.0f);
    curve.setValues ({ 10.0f, 15.0f, 25.0f }, false, true);

    EXPECT_NEAR (curve.yValues[0], 0.0f, 1e-4f);
    EXPECT_NEAR (curve.yValues[1], 100.0f, 1e-4f);
    EXPECT_NEAR (curve.yValues[2], 300.0f, 1e-3f); // not clamped
}

TEST (Curve, DecibelYScaleMapsAmplitudes)
{
    Curve curve (3);
    curve.setViewSize (100.0f, 120.0f);
    curve.setYScale (Scale::DB, -120.0f, 0.0f);
    curve.setValues ({ 1.0f, dBToAmp (-60.0f), 0.0f }, false, true);

    EXPECT_NEAR (curve.yValues[0], 120.0f, 1e-3f);
    EXPECT_NEAR (curve.yValues[1], 60.0f, 1e-3f);
    EXPECT_NEAR (curve.yValues[2], 0.0f, 1e-6f);
}

TEST (Curve, LogXScaleBendsThePositions)
{
    Curve curve (5);
    curve.setViewSize (400.0f, 100.0f);
    curve.setXScale (Scale::LOG, 0.0f, 22050.0f);
    curve.setValues ({ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, true, false);

    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (curve.xValues[i], 400.0f * Scale::applyScale (Scale::LOG, (float) i / 4.0f, 0.0f, 22050.0f), 1e-3f);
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

//==============================================================================
// SmoothAvgHistogramDB

TEST (SmoothAvgHistogramDB, StartsAndResetsAtTheDefaultLevel)
{
    SmoothAvgHistogramDB histogram (4, 0.5f, -60.0f, -120.0f, 0.0f);
    std::vector<float> out;
    histogram.getValuesDB (&out);
    ASSERT_EQ (out.size(), 4u);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 0.5f);

    histogram.addValues (std::vector<float> (4, 1.0f));
    histogram.reset (-1.0f);
    histogram.getValuesDB (&out);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 0.5f);

    SmoothAvgHistogramDB empty (0, 0.5f, -60.0f, -120.0f, 0.0f);
    EXPECT_EQ (empty.getNumValues(), 0);
}

TEST (SmoothAvgHistogramDB, StepResponseFollowsTheCoefficient)
{
    // From the floor (default -120 dB) to a steady 0 dB: 1 - 0.9^k of the way after k steps.
    SmoothAvgHistogramDB histogram (3, 0.9f, -120.0f, -120.0f, 0.0f);
    const std::vector<float> level (3, 1.0f);
    std::vector<float> out;

    for (int k = 1; k <= 30; ++k)
    {
        histogram.addValues (level);
        histogram.getValuesDB (&out);
        for (auto v : out)
            ASSERT_NEAR (v, 1.0f - std::pow (0.9f, (float) k), 1e-5f) << "after " << k << " steps";
    }
}

TEST (SmoothAvgHistogramDB, ZeroCoefficientShowsEachSpectrum)
{
    SmoothAvgHistogramDB histogram (2, 0.0f, -120.0f, -120.0f, 0.0f);
    histogram.addValues ({ dBToAmp (-30.0f), dBToAmp (-90.0f) });

    std::vector<float> db, magns;
    histogram.getValuesDB (&db);
    histogram.getValues (&magns);
    EXPECT_NEAR (db[0], 0.75f, 1e-5f);
    EXPECT_NEAR (db[1], 0.25f, 1e-5f);
    EXPECT_NEAR (magns[0], dBToAmp (-30.0f), 1e-6f);
    EXPECT_NEAR (magns[1], dBToAmp (-90.0f), 1e-9f);
}

TEST (SmoothAvgHistogramDB, SilenceSinksToTheBottomAndLoudnessIsNotClamped)
{
    SmoothAvgHistogramDB histogram (2, 0.5f, -60.0f, -120.0f, 0.0f);
    for (int k = 0; k < 60; ++k)
        histogram.addValues ({ 0.0f, 10.0f }); // silence and +20 dB

    std::vector<float> out;
    histogram.getValuesDB (&out);
    EXPECT_TRUE (std::isfinite (out[0]));
    EXPECT_NEAR (out[0], 0.0f, 1e-6f);
    EXPECT_NEAR (out[1], 140.0f / 120.0f, 1e-4f);
}

TEST (SmoothAvgHistogramDB, SpectrumOfAnotherLengthIsIgnored)
{
    SmoothAvgHistogramDB histogram (4, 0.0f, -60.0f, -120.0f, 0.0f);
    histogram.addValues (std::vector<float> (5, 1.0f));
    histogram.addValues ({});

    std::vector<float> out;
    histogram.getValuesDB (&out);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 0.5f);
}

TEST (SmoothAvgHistogramDB, ResetReplacesOnlyAPositiveCoefficient)
{
    SmoothAvgHistogramDB histogram (1, 0.5f, -120.0f, -120.0f, 0.0f);
    std::vector<float> out;

    histogram.reset (0.0f); // keeps 0.5
    histogram.addValues ({ 1.0f });
    histogram.getValuesDB (&out);
    EXPECT_NEAR (out[0], 0.5f, 1e-6f);

    histogram.reset (0.75f);
    histogram.addValues ({ 1.0f });
    histogram.getValuesDB (&out);
    EXPECT_NEAR (out[0], 0.25f, 1e-6f);
}

TEST (SmoothAvgHistogramDB, SetValuesConvertsOrCopies)
{
    SmoothAvgHistogramDB histogram (2, 0.5f, -120.0f, -120.0f, 0.0f);
    std::vector<float> out;

    const std::vector<float> magns { 1.0f, dBToAmp (-60.0f) };
    histogram.setValues (&magns, true);
    histogram.getValuesDB (&out);
    EXPECT_NEAR (out[0], 1.0f, 1e-6f);
    EXPECT_NEAR (out[1], 0.5f, 1e-5f);

    const std::vector<float> positions { 0.1f, 0.2f };
    histogram.setValues (&positions, false);
    histogram.getValuesDB (&out);
    EXPECT_EQ (out, positions);
}

//==============================================================================
// SmoothCurveDB

namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int numBins = 1025; // half spectrum of a 2048-point frame
constexpr int numBands = 256;

struct SmoothCurveFixture : public ::testing::Test
{
    SmoothCurveFixture()
    {
        curve.setViewSize (512.0f, 129.0f);
        curve.setXScale (Scale::LOG, 0.0f, sampleRate * 0.5f);
        curve.setYScale (Scale::DB, -119.0f, 10.0f);
    }

    static std::vector<float> tone (float freq, float sr, float dB)
    {
        std::vector<float> magns ((size_t) numBins, 0.0f);
        magns[(size_t) std::lround (freq / sr * 2048.0f)] = dBToAmp (dB);
        return magns;
    }

    size_t peakIndex() const
    {
        size_t best = 0;
        for (size_t i = 1; i < curve.yValues.size(); ++i)
            if (curve.yValues[i] > curve.yValues[best])
                best = i;
        return best;
    }

    Curve curve { numBands };
};
} // namespace

TEST_F (SmoothCurveFixture, FlatSpectrumGivesAFlatCurveOnItsOwnRange)
{
    SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    smooth.setValues (std::vector<float> ((size_t) numBins, dBToAmp (-40.0f)));

    ASSERT_EQ (curve.yValues.size(), (size_t) numBands);
    // The filter bank placed the bands evenly on the log axis: x is not bent a second time.
    for (int i = 0; i < numBands; ++i)
        EXPECT_NEAR (curve.xValues[(size_t) i], 512.0f * (float) i / (numBands - 1), 1e-3f);
    // Every band inside the spectrum keeps the level: (-40 + 119) / 129 of the height.
    for (int i = 8; i < numBands - 8; ++i)
        EXPECT_NEAR (curve.yValues[(size_t) i], 79.0f, 0.05f) << "band " << i;
}

TEST_F (SmoothCurveFixture, OtherDecibelRangeAppliesTheCurveScale)
{
    curve.setYScale (Scale::DB, -60.0f, 0.0f);
    SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    smooth.setValues (std::vector<float> ((size_t) numBins, dBToAmp (-30.0f)));

    for (int i = 8; i < numBands - 8; ++i)
        EXPECT_NEAR (curve.yValues[(size_t) i], 129.0f * 0.5f, 0.05f) << "band " << i;
}

TEST_F (SmoothCurveFixture, ToneAppearsWhereTheLogAxisPutsItsFrequency)
{
    struct Case { float freq; float sr; };
    for (const auto c : { Case { 1000.0f, 44100.0f }, Case { 100.0f, 44100.0f }, Case { 5000.0f, 48000.0f } })
    {
        curve.setXScale (Scale::LOG, 0.0f, c.sr * 0.5f);
        SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
        smooth.reset (c.sr, 0.5f);
        smooth.reset (c.sr, 0.0f); // a zero coefficient keeps the previous one
        for (int k = 0; k < 40; ++k)
            smooth.setValues (tone (c.freq, c.sr, -10.0f));

        const auto nyquist = c.sr * 0.5f;
        const auto binWidth = c.sr / 2048.0f;
        const auto binFreq = (float) std::lround (c.freq / binWidth) * binWidth;
        auto xOf = [&] (float f) { return 512.0f * Scale::applyScale (Scale::LOG, f / nyquist, 0.0f, nyquist); };

        // The peak may spread over one analysis bin and a couple of display bands (2 px each),
        // but not further: a linear axis would put 1 kHz 240 pixels to the left.
        const auto tolerance = xOf (binFreq + binWidth) - xOf (binFreq) + 2.5f * 512.0f / 255.0f;
        EXPECT_NEAR (curve.xValues[peakIndex()], xOf (binFreq), tolerance) << c.freq << " Hz at " << c.sr;
    }
}

TEST_F (SmoothCurveFixture, ClearRestartsFromTheDefaultLevel)
{
    SmoothCurveDB smooth (&curve, 0.5f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    const std::vector<float> loud ((size_t) numBins, dBToAmp (10.0f));
    for (int k = 0; k < 30; ++k)
        smooth.setValues (loud);
    EXPECT_NEAR (curve.yValues[128], 129.0f, 0.05f);

    smooth.clearValues();
    for (auto v : curve.yValues)
        EXPECT_TRUE (Curve::isUndefined (v));

    // Half way from the floor, with the coefficient kept.
    smooth.setValues (loud);
    EXPECT_NEAR (curve.yValues[128], 64.5f, 0.05f);
}

TEST_F (SmoothCurveFixture, EmptySpectrumLeavesTheCurveAlone)
{
    SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    smooth.setValues (std::vector<float> ((size_t) numBins, dBToAmp (-40.0f)));
    const auto before = curve.yValues;
    smooth.setValues ({});
    EXPECT_EQ (curve.yValues, before);
}
