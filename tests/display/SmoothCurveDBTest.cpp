#include "display/Curve.h"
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

constexpr float sampleRate = 44100.0f;
constexpr int numBins = 1025; // half spectrum of a 2048-point frame
constexpr int numBands = 256;

struct SmoothCurveDBTest : public ::testing::Test
{
    SmoothCurveDBTest()
    {
        curve.setViewSize (512.0f, 129.0f);
        curve.setXScale (Scale::Type::log, 0.0f, sampleRate * 0.5f);
        curve.setYScale (Scale::Type::dB, -119.0f, 10.0f);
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

TEST_F (SmoothCurveDBTest, FlatSpectrumGivesAFlatCurveOnItsOwnRange)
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

TEST_F (SmoothCurveDBTest, OtherDecibelRangeAppliesTheCurveScale)
{
    curve.setYScale (Scale::Type::dB, -60.0f, 0.0f);
    SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    smooth.setValues (std::vector<float> ((size_t) numBins, dBToAmp (-30.0f)));

    for (int i = 8; i < numBands - 8; ++i)
        EXPECT_NEAR (curve.yValues[(size_t) i], 129.0f * 0.5f, 0.05f) << "band " << i;
}

TEST_F (SmoothCurveDBTest, ToneAppearsWhereTheLogAxisPutsItsFrequency)
{
    struct Case { float freq; float sr; };
    for (const auto c : { Case { 1000.0f, 44100.0f }, Case { 100.0f, 44100.0f }, Case { 5000.0f, 48000.0f } })
    {
        curve.setXScale (Scale::Type::log, 0.0f, c.sr * 0.5f);
        SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
        smooth.reset (c.sr, 0.5f);
        smooth.reset (c.sr, 0.0f); // a zero coefficient keeps the previous one
        for (int k = 0; k < 40; ++k)
            smooth.setValues (tone (c.freq, c.sr, -10.0f));

        const auto nyquist = c.sr * 0.5f;
        const auto binWidth = c.sr / 2048.0f;
        const auto binFreq = (float) std::lround (c.freq / binWidth) * binWidth;
        auto xOf = [&] (float f) { return 512.0f * Scale::applyScale (Scale::Type::log, f / nyquist, 0.0f, nyquist); };

        // The peak may spread over one analysis bin and a couple of display bands (2 px each),
        // but not further: a linear axis would put 1 kHz 240 pixels to the left.
        const auto tolerance = xOf (binFreq + binWidth) - xOf (binFreq) + 2.5f * 512.0f / 255.0f;
        EXPECT_NEAR (curve.xValues[peakIndex()], xOf (binFreq), tolerance) << c.freq << " Hz at " << c.sr;
    }
}

TEST_F (SmoothCurveDBTest, ClearRestartsFromTheDefaultLevel)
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

TEST_F (SmoothCurveDBTest, EmptySpectrumLeavesTheCurveAlone)
{
    SmoothCurveDB smooth (&curve, 0.0f, numBands, -119.0f, -119.0f, 10.0f, sampleRate);
    smooth.setValues (std::vector<float> ((size_t) numBins, dBToAmp (-40.0f)));
    const auto before = curve.yValues;
    smooth.setValues ({});
    EXPECT_EQ (curve.yValues, before);
}
