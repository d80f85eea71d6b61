// Magnitudes and frame sizes.

#include "dsp/SpectrumMath.h"

#include "tests/dsp/FloatChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using namespace vk;

using vktest::Complex;
using vktest::Floats;
using vktest::expectFloatsNear;

TEST (SpectrumMath, NearestPowerOfTwo)
{
    const struct { int n, expected; } cases[] = {
        { 0, 0 },       { 1, 1 },       { 2, 2 },       { 3, 4 },       { 5, 4 },
        { 6, 8 },       { 12, 16 },     { 1024, 1024 }, { 1917, 2048 }, { 2086, 2048 },
        { 3834, 4096 }, { 4173, 4096 }, { 8347, 8192 }, { 958, 1024 },  { 1391, 1024 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SpectrumMath::nearestPowerOfTwo (c.n), c.expected) << "n = " << c.n;
}

TEST (SpectrumMath, Magnitudes)
{
    const std::vector<Complex> s { { 3, 4 }, { -1, 0 }, { 0, -2 }, { 0, 0 } };
    Floats magns { 9.0f };
    SpectrumMath::complexToMagn (&magns, s);
    expectFloatsNear (magns, { 5, 1, 2, 0 }, 1e-6f);
}

// The magnitudes feed the tracker, whose decisions are thresholds: they must be the very
// bits std::abs gives, over the whole float range (tiny, huge, subnormal, infinite, NaN).
TEST (SpectrumMath, MagnitudesAreTheBitsOfStdAbs)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    std::vector<Complex> s { { 0, 0 }, { -0.0f, 0 }, { tiny, tiny }, { big, big }, { -big, 1 }, { 1e-20f, 3e-25f },
                             { inf, nan }, { nan, -inf }, { nan, 1 }, { inf, 1 }, { 3, 4 } };
    std::mt19937 rng (17);
    std::uniform_int_distribution<uint32_t> bits;
    std::normal_distribution<float> gauss;
    for (int i = 0; i < 200000; ++i)
    {
        if (i % 2 == 0)
        {
            const uint32_t re = bits (rng), im = bits (rng);
            Complex z;
            std::memcpy (reinterpret_cast<float*> (&z), &re, 4);
            std::memcpy (reinterpret_cast<float*> (&z) + 1, &im, 4);
            s.push_back (z);
        }
        else
        {
            s.emplace_back (gauss (rng), 1e-3f * gauss (rng));
        }
    }

    Floats magns;
    SpectrumMath::complexToMagn (&magns, s);
    ASSERT_EQ (magns.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        const float expected = std::abs (s[i]);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (magns[i])) << s[i];
        else
            ASSERT_EQ (std::memcmp (&magns[i], &expected, sizeof (float)), 0) << s[i] << ": " << magns[i] << " vs " << expected;
    }
}
