// Magnitudes, phase unwrapping and frame sizes.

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

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.14159265f;
} // namespace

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

TEST (SpectrumMath, Unwrap)
{
    const struct { Floats in; bool wrapFirst; Floats expected; } cases[] = {
        { { 0.5f, 0.2f, 6.0f, 1.0f }, false, { 0.5f, 0.2f + twoPi, 6.0f + twoPi, 1.0f + 2 * twoPi } },
        { { -1.0f, 0.0f }, true, { twoPi - 1.0f, twoPi } },
        { { -1.0f, 0.0f }, false, { -1.0f, 0.0f } },
        { { 0.0f, 20.0f, 1.0f }, false, { 0.0f, 20.0f, 1.0f + 4 * twoPi } },
        { {}, true, {} },
    };
    for (const auto& c : cases)
    {
        Floats v = c.in;
        SpectrumMath::unwrapPhases (&v, c.wrapFirst);
        expectFloatsNear (v, c.expected, 1e-5f);
    }
}

namespace
{
// x modulo m towards minus infinity, on top of the C library's fmod.
float referenceFmodNegative (float x, float m)
{
    return x >= 0.0f ? std::fmod (x, m) : m - std::fmod (-x, m);
}

uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Bit-for-bit equality; any two NaNs count as equal.
::testing::AssertionResult sameFloat (float actual, float expected)
{
    if ((std::isnan (actual) && std::isnan (expected)) || bitsOf (actual) == bitsOf (expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " where " << expected << " is expected";
}
} // namespace

TEST (SpectrumMath, UnwrapMatchesTheStepByStepDefinitionBitForBit)
{
    // The definition, spelled out on the C library's fmod: wrap the first element if asked,
    // then raise every element below its predecessor by whole turns.
    const auto wrap = [] (float x) { return referenceFmodNegative (x, twoPi); };
    const auto reference = [&wrap] (Floats v, bool wrapFirst) {
        if (v.empty())
            return v;
        float ref = v[0];
        if (wrapFirst && ref < 0.0f)
            ref = wrap (ref);
        for (auto& p : v)
        {
            if (p < ref)
            {
                float next = ref - wrap (ref) + wrap (p);
                if (next < ref)
                    next = (float) ((double) next + 6.283185307);
                p = next;
            }
            ref = p;
        }
        return v;
    };

    // Spectra's phases lie within a turn; wider spreads, jumps to values whose float
    // spacing exceeds a turn, and values past the exact range of the fast remainder take
    // the other paths.
    const uint32_t seed = 7;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const float jumps[] = { 1.0e5f, 1.0e8f, 3.0e9f, 4.0e9f };
    for (float spread : { pi, 1.0f, twoPi, 20.0f, 1000.0f })
    {
        for (int trial = 0; trial < 20; ++trial)
        {
            Floats v (2049);
            for (auto& x : v)
                x = unit (rng) * spread;
            if (trial % 5 == 1)
                v[(size_t) (rng() % v.size())] = jumps[(size_t) trial / 5];
            if (trial % 5 == 2)
                v[0] = -1.0e10f;
            if (trial % 5 == 3)
                v[(size_t) (rng() % v.size())] = 0.0f;

            for (bool wrapFirst : { false, true })
            {
                Floats actual = v;
                SpectrumMath::unwrapPhases (&actual, wrapFirst);
                const Floats expected = reference (v, wrapFirst);
                for (size_t i = 0; i < v.size(); ++i)
                    ASSERT_TRUE (sameFloat (actual[i], expected[i]))
                        << "seed " << seed << ", spread " << spread << ", element " << i;
            }
        }
    }
}
