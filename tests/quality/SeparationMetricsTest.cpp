// SI-SDR, SDR and the projected share against closed forms: an estimate a s + e with e
// orthogonal to s (a cosine against a sine over whole periods).

#include "quality/SeparationMetrics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

namespace
{
struct Signals
{
    std::vector<float> truth, orthogonal;
};

Signals sineAndCosine()
{
    // 1000 samples, 10 whole periods: sine and cosine are orthogonal, each of energy 500.
    Signals s;
    for (int i = 0; i < 1000; ++i)
    {
        s.truth.push_back ((float) std::sin (2.0 * M_PI * 10.0 * i / 1000.0));
        s.orthogonal.push_back ((float) std::cos (2.0 * M_PI * 10.0 * i / 1000.0));
    }
    return s;
}
} // namespace

TEST (SeparationMetricsTest, MatchClosedForms)
{
    struct Case
    {
        double a; // share of the truth in the estimate
        double e; // amplitude of the orthogonal error
    };
    const Case cases[] = { { 1.0, 0.1 }, { 0.5, 0.5 }, { 0.99, 0.01 }, { 2.0, 1.0 }, { 0.1, 1.0 } };
    const auto s = sineAndCosine();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "a " << c.a << ", e " << c.e);
        std::vector<float> y;
        for (size_t i = 0; i < s.truth.size(); ++i)
            y.push_back ((float) (c.a * s.truth[i] + c.e * s.orthogonal[i]));

        EXPECT_NEAR (SeparationMetrics::siSdr (y, s.truth, 0, 1000), 10.0 * std::log10 (c.a * c.a / (c.e * c.e)), 1e-3);
        EXPECT_NEAR (SeparationMetrics::sdr (y, s.truth, 0, 1000),
                     -10.0 * std::log10 ((1.0 - c.a) * (1.0 - c.a) + c.e * c.e), 1e-3);
        EXPECT_NEAR (SeparationMetrics::residualDB (y, s.truth, 0, 1000),
                     10.0 * std::log10 ((1.0 - c.a) * (1.0 - c.a) + c.e * c.e), 1e-3);
        EXPECT_NEAR (SeparationMetrics::projectedEnergyRatio (y, s.truth, 0, 1000), c.a * c.a, 1e-5);
    }
}

// SI-SDR ignores the scale, SDR does not; a range picks its samples only.
TEST (SeparationMetricsTest, ScaleAndRange)
{
    const auto s = sineAndCosine();
    std::vector<float> scaled;
    for (float v : s.truth)
        scaled.push_back (0.5f * v);
    EXPECT_GT (SeparationMetrics::siSdr (scaled, s.truth, 0, 1000), 100.0);
    EXPECT_NEAR (SeparationMetrics::sdr (scaled, s.truth, 0, 1000), 10.0 * std::log10 (4.0), 1e-3);

    // Garbage in the first half is not seen by a score of the second half.
    auto half = s.truth;
    for (int i = 0; i < 500; ++i)
        half[(size_t) i] = 1.0f;
    EXPECT_LT (SeparationMetrics::sdr (half, s.truth, 0, 1000), 0.0);
    EXPECT_EQ (SeparationMetrics::sdr (half, s.truth, 500, 1000), SeparationMetrics::maxDB);
}

// Silent signals and empty ranges give finite numbers, never NaN.
TEST (SeparationMetricsTest, DegenerateInputsStayFinite)
{
    const auto s = sineAndCosine();
    const std::vector<float> silence (1000, 0.0f);
    EXPECT_EQ (SeparationMetrics::siSdr (silence, s.truth, 0, 1000), -SeparationMetrics::maxDB);
    EXPECT_NEAR (SeparationMetrics::sdr (silence, s.truth, 0, 1000), 0.0, 1e-9);
    EXPECT_EQ (SeparationMetrics::siSdr (s.truth, silence, 0, 1000), 0.0);
    EXPECT_EQ (SeparationMetrics::projectedEnergyRatio (s.truth, silence, 0, 1000), 0.0);
    EXPECT_EQ (SeparationMetrics::sdr (s.truth, s.truth, 10, 10), 0.0);
    EXPECT_EQ (SeparationMetrics::residualDB (s.truth, s.truth, 0, 5000), -SeparationMetrics::maxDB);
    EXPECT_EQ (SeparationMetrics::siSdr (s.truth, s.truth, -5, 1000), SeparationMetrics::maxDB);
}
