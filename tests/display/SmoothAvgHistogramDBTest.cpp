/*
 * Checks SmoothAvgHistogramDB, which smooths spectra over time and reports each bin either as a
 * linear magnitude or as a position on a decibel range. Position 0 is the range bottom and 1 is
 * its top, and positions are not clamped above 1. The constructor arguments are used as bin count,
 * coefficient, default level, range bottom and range top in dB.
 */
#include "display/SmoothAvgHistogramDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vk;

namespace
{
// Inverts 20·log10, so -30 dB gives about 0.0316 and -60 dB gives 0.001.
float dBToAmp (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}
} // namespace

TEST (SmoothAvgHistogramDB, StartsAndResetsAtTheDefaultLevel)
{
    // The default of -60 dB on a -120..0 dB range gives (-60 + 120) / 120 = 0.5 in every bin
    // before any input.
    SmoothAvgHistogramDB histogram (4, 0.5f, -60.0f, -120.0f, 0.0f);
    std::vector<float> out;
    histogram.getValuesDB (&out);
    ASSERT_EQ (out.size(), 4u);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 0.5f);

    histogram.addValues (std::vector<float> (4, 1.0f));
    // A negative coefficient leaves 0.5 in place. The reset puts every bin back to the default
    // level, which undoes the spectrum just added.
    histogram.reset (-1.0f);
    histogram.getValuesDB (&out);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, 0.5f);

    // A histogram with zero bins is allowed.
    SmoothAvgHistogramDB empty (0, 0.5f, -60.0f, -120.0f, 0.0f);
    EXPECT_EQ (empty.getNumValues(), 0);
}

TEST (SmoothAvgHistogramDB, StepResponseFollowsTheCoefficient)
{
    // From the floor (default -120 dB) to a steady 0 dB: 1 - 0.9^k of the way after k steps.
    SmoothAvgHistogramDB histogram (3, 0.9f, -120.0f, -120.0f, 0.0f);
    const std::vector<float> level (3, 1.0f);
    std::vector<float> out;

    // From position 0 toward position 1 the values are 0.1, 0.19 and 0.271 after one, two and
    // three steps. This shows the averaging works on dB positions: averaging magnitudes would
    // reach about 0.83 after the first step.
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
    // With coefficient 0 the output is the latest input: -30 dB maps to 90/120 = 0.75 and -90 dB
    // to 30/120 = 0.25.
    histogram.addValues ({ dBToAmp (-30.0f), dBToAmp (-90.0f) });

    std::vector<float> db, magns;
    histogram.getValuesDB (&db);
    histogram.getValues (&magns);
    EXPECT_NEAR (db[0], 0.75f, 1e-5f);
    EXPECT_NEAR (db[1], 0.25f, 1e-5f);
    // getValues returns linear magnitudes, so the dB conversion goes both ways without loss.
    EXPECT_NEAR (magns[0], dBToAmp (-30.0f), 1e-6f);
    EXPECT_NEAR (magns[1], dBToAmp (-90.0f), 1e-9f);
}

TEST (SmoothAvgHistogramDB, SilenceSinksToTheBottomAndLoudnessIsNotClamped)
{
    SmoothAvgHistogramDB histogram (2, 0.5f, -60.0f, -120.0f, 0.0f);
    // After sixty steps at 0.5, the starting -60 dB keeps only 0.5^60 of its weight.
    for (int k = 0; k < 60; ++k)
        histogram.addValues ({ 0.0f, 10.0f }); // silence and +20 dB

    std::vector<float> out;
    histogram.getValuesDB (&out);
    // Zero amplitude would be minus infinity in dB, yet it lands at a finite 0.
    EXPECT_TRUE (std::isfinite (out[0]));
    EXPECT_NEAR (out[0], 0.0f, 1e-6f);
    // +20 dB lies 140 dB above the -120 dB bottom on a 120 dB span, which gives 1.1667.
    EXPECT_NEAR (out[1], 140.0f / 120.0f, 1e-4f);
}

TEST (SmoothAvgHistogramDB, SpectrumOfAnotherLengthIsIgnored)
{
    SmoothAvgHistogramDB histogram (4, 0.0f, -60.0f, -120.0f, 0.0f);
    // Neither five values nor an empty list matches the four bins, so both are dropped and 0.5
    // remains.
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

    // Zero is not positive, so the coefficient stays 0.5 and one step from the floor reaches 0.5.
    histogram.reset (0.0f); // keeps 0.5
    histogram.addValues ({ 1.0f });
    histogram.getValuesDB (&out);
    EXPECT_NEAR (out[0], 0.5f, 1e-6f);

    // The coefficient becomes 0.75, and the bin restarts from the floor: one step reaches 1 - 0.75
    // = 0.25.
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
    // With true, magnitudes are converted and stored without smoothing: 1.0 is 0 dB, position 1,
    // and -60 dB is position 0.5.
    histogram.setValues (&magns, true);
    histogram.getValuesDB (&out);
    EXPECT_NEAR (out[0], 1.0f, 1e-6f);
    EXPECT_NEAR (out[1], 0.5f, 1e-5f);

    const std::vector<float> positions { 0.1f, 0.2f };
    // With false, the values are taken as positions and copied as they stand.
    histogram.setValues (&positions, false);
    histogram.getValuesDB (&out);
    EXPECT_EQ (out, positions);
}
