// Vectorised log and exp: within SLEEF's documented 1-ulp bound of the exact value over
// the whole float range, libm's special values, the same result in every buffer position,
// and the dB mappings built on them.

#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

using namespace vk;

namespace
{
float fromBits (uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

// Error of got against the exact value, in units of the float spacing at the exact value.
double ulpError (float got, double exact)
{
    const auto e = (float) exact;
    const double ulp = std::nextafter (std::fabs (e), std::numeric_limits<float>::infinity()) - std::fabs (e);
    return std::fabs ((double) got - exact) / ulp;
}

constexpr double ulpBound = 1.0; // SLEEF's _u10 variants

// Finite positive floats from denormals up, as random bit patterns, in a buffer whose
// length is not a multiple of four.
std::vector<float> randomPositive (uint32_t seed, int count)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<uint32_t> bits (1u, 0x7f7fffffu);
    std::vector<float> v ((size_t) count);
    for (auto& x : v)
        x = fromBits (bits (rng));
    return v;
}
} // namespace

TEST (VectorMath, LogIsWithinOneUlpOverAllPositiveFloats)
{
    const uint32_t seed = 2024;
    auto values = randomPositive (seed, 200003);
    const auto input = values;
    VectorMath::log (values.data(), (int) values.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_LE (ulpError (values[i], std::log ((double) input[i])), ulpBound)
            << "x=" << input[i] << " seed " << seed;
}

TEST (VectorMath, ExpIsWithinOneUlpWhereTheResultIsNormal)
{
    const uint32_t seed = 7;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> x (-87.0f, 88.5f);
    std::vector<float> values (100001);
    for (auto& v : values)
        v = x (rng);
    const auto input = values;
    VectorMath::exp (values.data(), (int) values.size());
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_LE (ulpError (values[i], std::exp ((double) input[i])), ulpBound)
            << "x=" << input[i] << " seed " << seed;
}

TEST (VectorMath, SpecialValuesAsLibm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min();

    std::vector<float> logIn { 0.0f, -0.0f, 1.0f, inf, -1.0f, -inf, nan, denormal };
    auto logOut = logIn;
    VectorMath::log (logOut.data(), (int) logOut.size());
    EXPECT_EQ (logOut[0], -inf);
    EXPECT_EQ (logOut[1], -inf);
    EXPECT_EQ (logOut[2], 0.0f);
    EXPECT_EQ (logOut[3], inf);
    EXPECT_TRUE (std::isnan (logOut[4]));
    EXPECT_TRUE (std::isnan (logOut[5]));
    EXPECT_TRUE (std::isnan (logOut[6]));
    EXPECT_NEAR (logOut[7], std::log (denormal), 1e-4f);

    std::vector<float> expIn { 0.0f, -inf, inf, nan, -200.0f, 200.0f, -1e-30f };
    auto expOut = expIn;
    VectorMath::exp (expOut.data(), (int) expOut.size());
    EXPECT_EQ (expOut[0], 1.0f);
    EXPECT_EQ (expOut[1], 0.0f);
    EXPECT_EQ (expOut[2], inf);
    EXPECT_TRUE (std::isnan (expOut[3]));
    EXPECT_EQ (expOut[4], 0.0f);
    EXPECT_EQ (expOut[5], inf);
    EXPECT_EQ (expOut[6], 1.0f);
}

TEST (VectorMath, EveryPositionOfABufferGivesTheSameResult)
{
    // The padded tail runs the same code as the full groups.
    for (int count = 1; count <= 9; ++count)
        for (int at = 0; at < count; ++at)
        {
            std::vector<float> logs ((size_t) count, 2.0f), exps ((size_t) count, 0.3f);
            logs[(size_t) at] = 0.7f;
            exps[(size_t) at] = -3.1f;
            VectorMath::log (logs.data(), count);
            VectorMath::exp (exps.data(), count);

            float refLog = 0.7f, refExp = -3.1f;
            VectorMath::log (&refLog, 1);
            VectorMath::exp (&refExp, 1);
            EXPECT_EQ (logs[(size_t) at], refLog) << count << ' ' << at;
            EXPECT_EQ (exps[(size_t) at], refExp) << count << ' ' << at;
        }
}

TEST (VectorMath, DbMappingsMatchTheirFormulasAndSpecialValues)
{
    const float lo = -120.0f, hi = 0.0f, r = 1.0f / (hi - lo);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float amp, expectedPosition;
    };
    const Case cases[] {
        { 1.0f, 1.0f },          { -1.0f, 1.0f },        { 0.1f, 1.0f - 20.0f / 120.0f },
        { 1e-6f, 0.0f },         { 1e-7f, 0.0f },        { 0.0f, 0.0f },
        { 1e-16f, 0.0f },        { -1e-16f, 0.0f },      { std::numeric_limits<float>::denorm_min(), 0.0f },
        { 10.0f, 1.0f + 20.0f / 120.0f },
    };
    std::vector<float> values;
    for (const auto& c : cases)
        values.push_back (c.amp);
    values.push_back (inf);
    values.push_back (nan);
    VectorMath::ampToDBPosition (values.data(), (int) values.size(), lo, r, 1e-15f);
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_NEAR (values[i], cases[i].expectedPosition, 1e-6f) << "amp " << cases[i].amp;
    EXPECT_EQ (values[std::size (cases)], inf);
    EXPECT_TRUE (std::isnan (values.back()));

    // A collapsed range (invRange 0) gives zeros, no NaN from 0 times -inf.
    std::vector<float> collapsed { 0.0f, 1e-20f, 0.5f, 5.0f, 7.0f };
    VectorMath::ampToDBPosition (collapsed.data(), (int) collapsed.size(), 5.0f, 0.0f, 1e-15f);
    for (float v : collapsed)
        EXPECT_EQ (v, 0.0f);

    std::vector<float> positions { 0.0f, 0.5f, 1.0f, 1.0f + 20.0f / 120.0f, -10.0f, nan, inf };
    VectorMath::dbPositionToAmp (positions.data(), (int) positions.size(), lo, hi);
    const float expectedAmps[] { 1e-6f, 1e-3f, 1.0f, 10.0f, 0.0f, 0.0f };
    for (size_t i = 0; i < std::size (expectedAmps); ++i)
        EXPECT_NEAR (positions[i], expectedAmps[i], 2e-6f * std::max (1.0f, expectedAmps[i])) << "position " << i;
    EXPECT_EQ (positions.back(), inf);
}

TEST (VectorMath, MagnitudesAreWithinOneAndAHalfUlpOfHypot)
{
    const uint32_t seed = 99;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> exponent (-18.0f, 18.0f);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::vector<std::complex<float>> in (4099);
    for (auto& z : in)
        z = { unit (rng) * std::pow (10.0f, exponent (rng)), unit (rng) * std::pow (10.0f, exponent (rng)) };
    in[0] = { 0.0f, 0.0f };
    in[1] = { -3.0f, 4.0f };
    std::vector<float> out (in.size());
    VectorMath::magnitudes (in.data(), out.data(), (int) in.size());
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[1], 5.0f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_LE (ulpError (out[i], std::hypot ((double) in[i].real(), (double) in[i].imag())), 1.5)
            << "bin " << i << " seed " << seed;
}
