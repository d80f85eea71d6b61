// The median-filter baseline that the plug-in is measured against: it must be a fair opponent,
// so it has to separate the plain case well and lose nothing in its STFT round trip. The ideal
// ratio mask shown beside it must be the ceiling it claims to be.

#include "quality/IdealRatioMask.h"
#include "quality/MedianFilterHpss.h"
#include "quality/SeparationMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;

struct SineInNoise
{
    std::vector<float> sine, noise, mixture;
};

// A steady 1 kHz sine in white noise of the same energy (0 dB HNR), 2 s.
SineInNoise sineInNoise()
{
    SineInNoise s;
    const int n = (int) (2.0 * rate);
    uint32_t state = 12345;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float uniform = (float) ((state >> 8) / 16777216.0) * 2.0f - 1.0f; // RMS 1/sqrt(3)
        s.sine.push_back ((float) (0.1 * std::sin (2.0 * M_PI * 1000.0 * i / rate)));
        s.noise.push_back (uniform * (float) (0.1 * std::sqrt (3.0 / 2.0)));
        s.mixture.push_back (s.sine.back() + s.noise.back());
    }
    return s;
}

struct HpssCase
{
    float margin;
    double harmonicAtLeast; // SI-SDR of the harmonic stem against the sine, dB
    double ketraAtLeast;    // SI-SDR of the ketra stem against the noise, dB
};
} // namespace

// Swapped median axes, wrong mask powers or a broken overlap-add would drop these far below;
// the mixture itself scores 0 dB against both parts.
TEST (MedianFilterHpss, SeparatesASteadySineFromWhiteNoise)
{
    const auto s = sineInNoise();
    const int n = (int) s.mixture.size();
    for (const auto& c : { HpssCase { 1.0f, 4.0, 11.0 }, HpssCase { 3.0f, 15.0, 19.0 } })
    {
        const auto stems = MedianFilterHpss::separate (s.mixture, rate, c.margin);
        ASSERT_EQ (stems.harmonic.size(), s.mixture.size());
        ASSERT_EQ (stems.ketra.size(), s.mixture.size());
        EXPECT_GE (SeparationMetrics::siSdr (stems.harmonic, s.sine, 0, n), c.harmonicAtLeast) << "margin " << c.margin;
        EXPECT_GE (SeparationMetrics::siSdr (stems.ketra, s.noise, 0, n), c.ketraAtLeast) << "margin " << c.margin;
    }
}

// With either margin the masks of the two stems add up to one, so the stems add up to the input
// sample for sample, at the edges too.
TEST (MedianFilterHpss, StemsAddUpToTheInput)
{
    const auto s = sineInNoise();
    for (float margin : { 1.0f, 3.0f })
    {
        const auto stems = MedianFilterHpss::separate (s.mixture, rate, margin);
        float worst = 0.0f;
        for (size_t i = 0; i < s.mixture.size(); ++i)
            worst = std::max (worst, std::abs (stems.harmonic[i] + stems.ketra[i] - s.mixture[i]));
        EXPECT_LT (worst, 1e-5f) << "margin " << margin;
    }
}

// Knowing the parts, the ideal mask leaves far less of each in the other's stem than the
// baseline, and its stems add up to the mixture as well.
TEST (MedianFilterHpss, IdealRatioMaskIsTheCeiling)
{
    const auto s = sineInNoise();
    const int n = (int) s.mixture.size();
    const auto ideal = IdealRatioMask::separate (s.mixture, s.sine, s.noise, rate);
    const auto hpss = MedianFilterHpss::separate (s.mixture, rate, 3.0f);
    EXPECT_GE (SeparationMetrics::siSdr (ideal.harmonic, s.sine, 0, n),
               SeparationMetrics::siSdr (hpss.harmonic, s.sine, 0, n) + 3.0);
    EXPECT_GE (SeparationMetrics::siSdr (ideal.ketra, s.noise, 0, n), 20.0);
    float worst = 0.0f;
    for (size_t i = 0; i < s.mixture.size(); ++i)
        worst = std::max (worst, std::abs (ideal.harmonic[i] + ideal.ketra[i] - s.mixture[i]));
    EXPECT_LT (worst, 1e-5f);
}
