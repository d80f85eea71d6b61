#include "display/Axis.h"
#include "display/Curve.h"
#include "display/KetraSpectrum.h"
#include "display/SpectrumView.h"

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

struct KetraSpectrumTest : public ::testing::Test
{
    KetraSpectrumTest()
    {
        view.setViewSize (456, 236);
        spectrum = std::make_unique<KetraSpectrum> (&view, 44100.0f, 2048);
    }

    static std::vector<float> flat (float dB, int numBins = 1025)
    {
        return std::vector<float> ((size_t) numBins, dBToAmp (dB));
    }

    static float heightOf (float dB) { return 236.0f * (dB + 119.0f) / 129.0f; }

    SpectrumView view;
    std::unique_ptr<KetraSpectrum> spectrum;
};
} // namespace

TEST_F (KetraSpectrumTest, RegistersAxesAndThreeStyledCurvesInDrawingOrder)
{
    EXPECT_EQ (view.getHAxis(), &spectrum->getHAxis());
    EXPECT_EQ (view.getVAxis(), &spectrum->getVAxis());
    ASSERT_EQ (view.getCurves().size(), 3u);
    EXPECT_EQ (view.getCurves()[0], &spectrum->getKetraCurve());
    EXPECT_EQ (view.getCurves()[1], &spectrum->getHarmonicCurve());
    EXPECT_EQ (view.getCurves()[2], &spectrum->getOutputCurve());

    struct Expected
    {
        const Curve* curve;
        const char* text;
        int r, g, b;
        bool fill;
        float lineWidth;
    };
    const Expected expected[] = {
        { &spectrum->getKetraCurve(), "ketra", 49, 188, 255, true, 2.0f },
        { &spectrum->getHarmonicCurve(), "harmo", 162, 61, 243, true, 1.5f },
        { &spectrum->getOutputCurve(), "out", 200, 200, 255, false, 1.5f },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.text);
        const auto& c = *e.curve;
        EXPECT_STREQ (c.description.get(), e.text);
        EXPECT_EQ (c.descriptionColor[0], 170);
        EXPECT_EQ (c.descriptionColor[3], 255);
        EXPECT_FLOAT_EQ (c.color[0], (float) e.r / 255.0f);
        EXPECT_FLOAT_EQ (c.color[1], (float) e.g / 255.0f);
        EXPECT_FLOAT_EQ (c.color[2], (float) e.b / 255.0f);
        EXPECT_EQ (c.fill, e.fill);
        if (e.fill)
        {
            EXPECT_FLOAT_EQ (c.fillColor[0], (float) e.r / 255.0f);
            EXPECT_FLOAT_EQ (c.fillAlpha, 127.0f / 255.0f);
        }
        EXPECT_FLOAT_EQ (c.lineWidth, e.lineWidth);
        EXPECT_EQ (c.numValues, 256);
        EXPECT_EQ (c.xScaleType, Scale::Type::log);
        EXPECT_FLOAT_EQ (c.xMax, 22050.0f);
        EXPECT_EQ (c.yScaleType, Scale::Type::dB);
        EXPECT_FLOAT_EQ (c.yMin, -119.0f);
        EXPECT_FLOAT_EQ (c.yMax, 10.0f);
        EXPECT_FLOAT_EQ (c.viewWidth, 456.0f);
        EXPECT_FLOAT_EQ (c.viewHeight, 236.0f);
        for (auto y : c.yValues)
            EXPECT_TRUE (Curve::isUndefined (y));
    }

    EXPECT_EQ (spectrum->getHAxis().entries.size(), 39u);
    EXPECT_EQ (spectrum->getVAxis().entries[3].text, "-100dB");
}

TEST_F (KetraSpectrumTest, MixFadesTheComponentBeingMixedOut)
{
    struct Case
    {
        float mix;
        float harmonicAlpha, harmonicFill, ketraAlpha, ketraFill;
    };
    const Case cases[] = {
        { -1.0f, 0.0f, 0.0f, 1.0f, 0.5f },
        { -0.5f, 0.70710678f, 0.35355339f, 1.0f, 0.5f },
        { 0.0f, 1.0f, 0.5f, 1.0f, 0.5f },
        { 0.75f, 1.0f, 0.5f, 0.5f, 0.25f },
        { 1.0f, 1.0f, 0.5f, 0.0f, 0.0f },
        { 3.0f, 1.0f, 0.5f, 0.0f, 0.0f }, // beyond the range: as at 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mix);
        spectrum->setMix (c.mix);
        EXPECT_NEAR (spectrum->getHarmonicCurve().alpha, c.harmonicAlpha, 1e-6f);
        EXPECT_NEAR (spectrum->getHarmonicCurve().fillAlpha, c.harmonicFill, 1e-6f);
        EXPECT_NEAR (spectrum->getKetraCurve().alpha, c.ketraAlpha, 1e-6f);
        EXPECT_NEAR (spectrum->getKetraCurve().fillAlpha, c.ketraFill, 1e-6f);
        EXPECT_FLOAT_EQ (spectrum->getOutputCurve().alpha, 1.0f);
    }
}

TEST_F (KetraSpectrumTest, SmoothingCoefficientFollowsTheSampleRate)
{
    EXPECT_FLOAT_EQ (KetraSpectrum::computeSmoothCoeff (44100.0f), 0.90323865f);
    EXPECT_NEAR (KetraSpectrum::computeSmoothCoeff (48000.0f), 0.91074f, 1e-5f);
    EXPECT_NEAR (KetraSpectrum::computeSmoothCoeff (96000.0f), 0.95433f, 1e-5f);
}

TEST_F (KetraSpectrumTest, UpdatesRiseFromTheFloorToTheSpectrumLevel)
{
    const auto ketra = flat (-60.0f);
    const auto harmonic = flat (-30.0f);
    const auto output = flat (-20.0f);

    spectrum->updateCurves (ketra, harmonic, output);
    // One step of 0.903 from the floor: a tenth of the way.
    const auto s = 0.90323865f;
    EXPECT_NEAR (spectrum->getKetraCurve().yValues[128], (1.0f - s) * heightOf (-60.0f), 0.05f);

    for (int k = 0; k < 150; ++k)
        spectrum->updateCurves (ketra, harmonic, output);

    EXPECT_NEAR (spectrum->getKetraCurve().yValues[128], heightOf (-60.0f), 0.05f);
    EXPECT_NEAR (spectrum->getHarmonicCurve().yValues[128], heightOf (-30.0f), 0.05f);
    EXPECT_NEAR (spectrum->getOutputCurve().yValues[128], heightOf (-20.0f), 0.05f);
    EXPECT_NEAR (spectrum->getOutputCurve().xValues.back(), 456.0f, 1e-3f);
}

TEST_F (KetraSpectrumTest, ResetRetunesAxesAndRestartsTheSmoothing)
{
    const auto level = flat (-20.0f);
    for (int k = 0; k < 150; ++k)
        spectrum->updateCurves (level, level, level);
    const auto settled = spectrum->getOutputCurve().yValues;

    spectrum->reset (2049, 96000.0f);

    // The points stay until the next update ...
    EXPECT_EQ (spectrum->getOutputCurve().yValues, settled);
    EXPECT_FLOAT_EQ (spectrum->getOutputCurve().xMax, 48000.0f);
    EXPECT_FLOAT_EQ (spectrum->getHAxis().maxValue, 48000.0f);

    bool has40k = false;
    for (const auto& e : spectrum->getHAxis().entries)
        has40k = has40k || e.text == "40kHz";
    EXPECT_TRUE (has40k);

    // ... which starts again from the floor with the 96 kHz coefficient.
    const auto s = KetraSpectrum::computeSmoothCoeff (96000.0f);
    spectrum->updateCurves (flat (-20.0f, 2049), flat (-20.0f, 2049), flat (-20.0f, 2049));
    EXPECT_NEAR (spectrum->getOutputCurve().yValues[128], (1.0f - s) * heightOf (-20.0f), 0.05f);
}
