#include "dsp/ParamSmoother.h"
#include "dsp/Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.14159265f;
using Complex = std::complex<float>;
using Floats = std::vector<float>;

void expectFloatsNear (const Floats& actual, const Floats& expected, float tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "index " << i;
}
} // namespace

//==============================================================================
TEST (UtilsSizes, NearestPowerOfTwo)
{
    const struct { int n, expected; } cases[] = {
        { 0, 0 },       { 1, 1 },       { 2, 2 },       { 3, 4 },       { 5, 4 },
        { 6, 8 },       { 12, 16 },     { 1024, 1024 }, { 1917, 2048 }, { 2086, 2048 },
        { 3834, 4096 }, { 4173, 4096 }, { 8347, 8192 }, { 958, 1024 },  { 1391, 1024 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utils::nearestPowerOfTwo (c.n), c.expected) << "n = " << c.n;
}

TEST (UtilsMix, MixParamToCoeffs)
{
    const struct { float mix, top, first, second; } cases[] = {
        { -1.0f, 1.0f, 1.0f, 0.0f },   { -0.25f, 1.0f, 1.0f, 0.75f }, { 0.0f, 1.0f, 1.0f, 1.0f },
        { 0.25f, 1.0f, 0.75f, 1.0f },  { 1.0f, 1.0f, 0.0f, 1.0f },    { 1.0f, 2.0f, 0.0f, 2.0f },
        { 0.5f, 3.0f, 0.5f, 2.0f },
    };
    for (const auto& c : cases)
    {
        float first = -7.0f, second = -7.0f;
        Utils::mixParamToCoeffs (c.mix, &first, &second, c.top);
        EXPECT_FLOAT_EQ (first, c.first) << "mix " << c.mix << " top " << c.top;
        EXPECT_FLOAT_EQ (second, c.second) << "mix " << c.mix << " top " << c.top;
    }

    float first = -7.0f, second = -7.0f;
    Utils::mixParamToCoeffs (std::numeric_limits<float>::quiet_NaN(), &first, &second, 1.0f);
    EXPECT_EQ (first, -7.0f);
    EXPECT_EQ (second, -7.0f);
}

//==============================================================================
TEST (UtilsDecibels, AmpToDBAndBack)
{
    EXPECT_EQ (Utils::ampToDB (0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (Utils::ampToDB (-1.0f), 0.0f);
    EXPECT_NEAR (Utils::ampToDB (10.0f), 20.0f, 1e-5f);
    EXPECT_NEAR (Utils::ampToDB (-0.5f), -6.0206f, 1e-4f);

    EXPECT_EQ (Utils::ampToDB (0.25f, 0.25f, -99.0f), -99.0f);
    EXPECT_EQ (Utils::ampToDB (-0.25f, 0.25f, -99.0f), -99.0f);
    EXPECT_NEAR (Utils::ampToDB (0.2500001f, 0.25f, -99.0f), -12.0412f, 1e-3f);

    Floats dB;
    Utils::ampToDB (&dB, { 1.0f, 0.0f, 0.1f, -0.001f }, 1e-15f, -120.0f);
    expectFloatsNear (dB, { 0.0f, -120.0f, -20.0f, -60.0f }, 1e-4f);

    EXPECT_NEAR (Utils::DBToAmp (20.0f), 10.0f, 1e-5f);
    EXPECT_NEAR (Utils::DBToAmp (-6.0206f), 0.5f, 1e-5f);
    Utils::DBToAmp (&dB);
    expectFloatsNear (dB, { 1.0f, 1e-6f, 0.1f, 0.001f }, 1e-6f);
}

TEST (UtilsDecibels, NormalizedDBPositions)
{
    const struct { float amp, expected; } cases[] = {
        { 1.0f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f }, { 1e-16f, 0.0f },
        { 1e-3f, 0.5f }, { 1e-7f, -1.0f / 6.0f }, { 10.0f, 1.0f + 1.0f / 6.0f },
    };
    Floats amps;
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Utils::normalizedYTodB (c.amp, -120.0f, 0.0f), c.expected, 1e-5f) << "amp " << c.amp;
        amps.push_back (c.amp);
    }

    Floats positions;
    Utils::normalizedYTodB (amps, -120.0f, 0.0f, &positions);
    ASSERT_EQ (positions.size(), amps.size());
    for (size_t i = 0; i < amps.size(); ++i)
        EXPECT_NEAR (positions[i], cases[i].expected, 1e-5f) << "amp " << amps[i];

    for (float amp : { 1.0f, 0.5f, 1e-3f, 2e-6f })
        EXPECT_NEAR (Utils::normalizedYTodBInv (Utils::normalizedYTodB (amp, -120.0f, 0.0f), -120.0f, 0.0f),
                     amp, amp * 1e-4f);
}

TEST (UtilsShaping, GammaAndNormalize)
{
    EXPECT_FLOAT_EQ (Utils::applyGamma (0.3f, 0.5f), 0.3f); // gamma 0.5 is the identity
    EXPECT_FLOAT_EQ (Utils::applyGamma (0.5f, 0.25f), 0.5f / (2.0f * 0.5f + 1.0f));
    EXPECT_FLOAT_EQ (Utils::applyGamma (1.0f, 0.1f), 1.0f);

    EXPECT_FLOAT_EQ (Utils::normalize (5.0f, 0.0f, 10.0f), 0.5f);
    EXPECT_FLOAT_EQ (Utils::normalize (5.0f, 3.0f, 3.0f), 0.0f);

    Floats v { 2.0f, 4.0f, 6.0f };
    Utils::normalize (&v);
    expectFloatsNear (v, { 0.0f, 0.5f, 1.0f }, 0.0f);
    Floats flat { 3.0f, 3.0f };
    Utils::normalize (&flat);
    expectFloatsNear (flat, { 0.0f, 0.0f }, 0.0f);
    Floats empty;
    Utils::normalize (&empty);
    EXPECT_TRUE (empty.empty());

    EXPECT_FLOAT_EQ (Utils::trapezoidArea (1.0f, 3.0f, 2.0f), 4.0f);
}

//==============================================================================
TEST (UtilsBuffers, FillCopyResize)
{
    Floats v { 1, 2, 3, 4 };
    Utils::fillZero (&v, 2);
    expectFloatsNear (v, { 0, 0, 3, 4 }, 0.0f);
    Utils::fillZero (&v, 100);
    expectFloatsNear (v, { 0, 0, 0, 0 }, 0.0f);
    Utils::fillValue (&v, 2.5f);
    expectFloatsNear (v, { 2.5f, 2.5f, 2.5f, 2.5f }, 0.0f);

    Utils::resizeFillZeros (&v, 6);
    expectFloatsNear (v, { 2.5f, 2.5f, 2.5f, 2.5f, 0, 0 }, 0.0f);
    Utils::resizeFillZeros (&v, 1);
    expectFloatsNear (v, { 2.5f }, 0.0f);

    const float src[] = { 7, 8, 9 };
    Utils::append (&v, src, 3);
    expectFloatsNear (v, { 2.5f, 7, 8, 9 }, 0.0f);
    Utils::copyBuf (v.data(), src + 1, 2);
    expectFloatsNear (v, { 8, 9, 8, 9 }, 0.0f);
    Utils::insertValues (&v, 1, 2, -1.0f);
    expectFloatsNear (v, { 8, -1, -1, 9, 8, 9 }, 0.0f);
    Utils::reverse (&v);
    expectFloatsNear (v, { 9, 8, 9, -1, -1, 8 }, 0.0f);

    std::vector<int> ints { 1, 2 };
    Utils::fillZero (&ints);
    EXPECT_EQ (ints, (std::vector<int> { 0, 0 }));
    std::vector<Complex> bins { { 1, 2 } };
    Utils::fillZero (&bins);
    EXPECT_EQ (bins[0], Complex (0, 0));
}

TEST (UtilsBuffers, RemoveValuesCyclic)
{
    const Floats ramp { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
    const struct { int end, count; Floats expected; } cases[] = {
        { 5, 2, { 0, 1, 2, 3, 6, 7, 8, 9 } },
        { 0, 2, { 2, 3, 4, 5, 6, 7, 8, 1 } },
        { -1, 3, { 0, 1, 2, 3, 4, 5, 6 } },
        { 9, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 3, 10, {} },
        { 3, -1, {} },
    };
    for (const auto& c : cases)
    {
        Floats v = ramp;
        Utils::removeValuesCyclic (&v, c.end, c.count);
        EXPECT_EQ (v, c.expected) << "end " << c.end << " count " << c.count;
    }
}

TEST (UtilsArithmetic, ElementWise)
{
    Floats a { 1, 2, 3 };
    Utils::addBuffers (&a, Floats { 1, 1, 1 });
    Utils::substractBuffers (&a, Floats { 0, 1, 2 });
    Utils::multBuffers (&a, Floats { 2, 3, 4 });
    expectFloatsNear (a, { 4, 6, 8 }, 0.0f);
    Utils::multValue (&a, 0.5f);
    expectFloatsNear (a, { 2, 3, 4 }, 0.0f);

    Floats sum { 9, 9, 9, 9 };
    Utils::addBuffers (&sum, Floats { 1, 2 }, Floats { 10, 20 });
    expectFloatsNear (sum, { 11, 22 }, 0.0f);

    // A second operand shorter than the first shortens the pass rather than reading past it.
    Floats longer { 1, 1, 1 };
    Utils::addBuffers (&longer, Floats { 1 });
    expectFloatsNear (longer, { 2, 1, 1 }, 0.0f);

    Floats o { 0.25f, 1.0f };
    Utils::computeOpposite (&o);
    expectFloatsNear (o, { 0.75f, 0.0f }, 0.0f);
    Utils::computeNormOpposite (&o);
    expectFloatsNear (o, { 0.25f, 1.0f }, 0.0f);

    Floats c { -2, 0.5f, 3 };
    Utils::clipMin (&c, 0.0f);
    Utils::clipMax (&c, 1.0f);
    expectFloatsNear (c, { 0, 0.5f, 1 }, 0.0f);
}

TEST (UtilsArithmetic, ComplexSpectra)
{
    std::vector<Complex> s { { 3, 4 }, { 1, -2 } };
    Utils::multBuffers (&s, Floats { 0.5f, 2.0f });
    EXPECT_EQ (s[0], Complex (1.5f, 2.0f));
    EXPECT_EQ (s[1], Complex (2.0f, -4.0f));

    Utils::multBuffers (&s, std::vector<Complex> { { 0, 1 }, { 1, 1 } });
    EXPECT_EQ (s[0], Complex (-2.0f, 1.5f));
    EXPECT_EQ (s[1], Complex (6.0f, -2.0f));

    Utils::addBuffers (&s, std::vector<Complex> { { 1, 1 }, { 1, 1 } });
    Utils::substractBuffers (&s, std::vector<Complex> { { 0, 2 }, { 3, 0 } });
    EXPECT_EQ (s[0], Complex (-1.0f, 0.5f));
    EXPECT_EQ (s[1], Complex (4.0f, -1.0f));

    Utils::multValue (&s, 2.0f);
    EXPECT_EQ (s[1], Complex (8.0f, -2.0f));

    std::vector<Complex> z { { 3, 4 } };
    Utils::computeSquareConjugate (&z);
    EXPECT_EQ (z[0], Complex (25.0f, 0.0f));
}

//==============================================================================
TEST (UtilsReductions, SumMinMaxAndMaxIndex)
{
    const Floats empty;
    EXPECT_EQ (Utils::computeSum (empty), 0.0f);
    EXPECT_EQ (Utils::computeMin (empty), 0.0f);
    EXPECT_EQ (Utils::computeMax (empty), 0.0f);

    const Floats v { 1, -3, 3, 2 };
    EXPECT_EQ (Utils::computeSum (v), 3.0f);
    EXPECT_EQ (Utils::computeMin (v), -3.0f);
    EXPECT_EQ (Utils::computeMax (v), 3.0f);

    const Floats peaks { 1, 3, 3, 2 };
    const struct { int first, last, expected; } cases[] = {
        { 0, 10, 1 }, { 3, 2, -1 }, { 2, 3, 2 }, { 3, 3, 3 }, { 0, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Utils::findMaxIndex (peaks, c.first, c.last), c.expected) << c.first << ".." << c.last;

    EXPECT_EQ (Utils::findMaxIndex (Floats { -2e15f, -1e15f }, 0, 1), -1);
    EXPECT_EQ (Utils::findMaxIndex (empty, 0, 5), -1);
}

//==============================================================================
TEST (UtilsSpectrum, MagnitudePhaseRoundTrip)
{
    const std::vector<Complex> s { { 3, 4 }, { -1, 0 }, { 0, -2 }, { 0, 0 } };
    Floats magns, phases;
    Utils::complexToMagnPhase (&magns, &phases, s);
    expectFloatsNear (magns, { 5, 1, 2, 0 }, 1e-6f);
    expectFloatsNear (phases, { std::atan2 (4.0f, 3.0f), pi, -pi / 2, 0 }, 1e-6f);

    Floats onlyMagns { 9.0f };
    Utils::complexToMagn (&onlyMagns, s);
    expectFloatsNear (onlyMagns, magns, 0.0f);

    std::vector<Complex> back;
    Utils::magnPhaseToComplex (&back, magns, phases);
    ASSERT_EQ (back.size(), s.size());
    for (size_t i = 0; i < s.size(); ++i)
        EXPECT_LT (std::abs (back[i] - s[i]), 1e-5f) << "bin " << i;
}

// The magnitudes feed the tracker, whose decisions are thresholds: they must be the very
// bits std::abs gives, over the whole float range (tiny, huge, subnormal, infinite, NaN).
TEST (UtilsSpectrum, MagnitudesAreTheBitsOfStdAbs)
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
    Utils::complexToMagn (&magns, s);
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

TEST (UtilsSpectrum, FillSecondFftHalf)
{
    const std::vector<Complex> half { { 1, 0 }, { 2, 3 }, { 4, -5 } };
    std::vector<Complex> full;
    Utils::fillSecondFftHalf (half, &full);
    const std::vector<Complex> expected { { 1, 0 }, { 2, 3 }, { 4, -5 }, { 0, 0 }, { 4, 5 }, { 2, -3 } };
    EXPECT_EQ (full, expected);

    // Bin h is the old content conjugated, not taken from the half.
    full[3] = { 7, 8 };
    Utils::fillSecondFftHalf (half, &full);
    EXPECT_EQ (full[3], Complex (7, -8));

    std::vector<Complex> untouched { { 1, 1 } };
    Utils::fillSecondFftHalf ({}, &untouched);
    EXPECT_EQ (untouched.size(), 1u);
}

TEST (UtilsSpectrum, FftIdsToSamplesIds)
{
    std::vector<int> ids { 5 };
    // Steps 2, -1, 3 and -7 rad, each raised to [0, 2 pi) and truncated to n / 2 pi per radian.
    Utils::FftIdsToSamplesIds ({ 0.0f, 2.0f, 1.0f, 4.0f, -3.0f }, &ids);
    EXPECT_EQ (ids, (std::vector<int> { 0, 1, 4, 2, 4 }));
}

//==============================================================================
TEST (UtilsPhase, WrapAndUnwrap)
{
    EXPECT_FLOAT_EQ (Utils::fmod_negative (-twoPi, twoPi), twoPi);
    EXPECT_FLOAT_EQ (Utils::fmod_negative (twoPi, twoPi), 0.0f);
    EXPECT_FLOAT_EQ (Utils::fmod_negative (-1.0f, twoPi), twoPi - 1.0f);
    EXPECT_FLOAT_EQ (Utils::fmod_negative (7.0f, twoPi), 7.0f - twoPi);

    EXPECT_NEAR (Utils::princarg (pi), -pi, 1e-6f);
    EXPECT_NEAR (Utils::princarg (1.5f * pi), -0.5f * pi, 1e-6f);
    EXPECT_NEAR (Utils::princarg (-0.5f), -0.5f, 1e-6f);
    EXPECT_NEAR (Utils::princarg (5.0f * twoPi + 0.25f), 0.25f, 1e-5f);

    float phase = 0.2f;
    Utils::findNextPhase (&phase, 0.5f);
    EXPECT_NEAR (phase, 0.2f + twoPi, 1e-6f);
    phase = 9.0f;
    Utils::findNextPhase (&phase, 0.5f);
    EXPECT_EQ (phase, 9.0f);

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
        Utils::unwrapPhases (&v, c.wrapFirst);
        expectFloatsNear (v, c.expected, 1e-5f);
    }
}

namespace
{
// fmod_negative as it is defined on top of the C library's fmod.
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

::testing::AssertionResult sameFmod (float x, float m)
{
    auto same = sameFloat (Utils::fmod_negative (x, m), referenceFmodNegative (x, m));
    if (! same)
        same << " for fmod_negative (" << x << ", " << m << ")";
    return same;
}
} // namespace

TEST (UtilsPhase, FmodNegativeMatchesTheLibraryBitForBit)
{
    // Hard cases: exact and rounded multiples of the modulus and their neighbours, signed
    // zeros, values just below and above a turn, large values near and past the point
    // where the fast path hands over, and values that are not finite.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float maxF = std::numeric_limits<float>::max();
    const float denorm = std::numeric_limits<float>::denorm_min();
    std::vector<float> xs { 0.0f, -0.0f, denorm, 1e-30f, 0.5f, pi, twoPi, 1.0f, 7.0f, 100.0f, 1000.0f,
                            16384.0f, 1e6f, 3.37e9f, 3.38e9f, 1e10f, 1e20f, 1e38f, maxF, inf, nan };
    for (int k : { 1, 2, 3, 7, 100, 1000, 2607, 100000, 536870911, 536870912 })
    {
        const float multiple = (float) ((double) k * twoPi);
        xs.push_back (multiple);
        xs.push_back (std::nextafter (multiple, 0.0f));
        xs.push_back (std::nextafter (multiple, inf));
        xs.push_back ((float) k * twoPi);
    }
    const size_t numPositive = xs.size();
    for (size_t i = 0; i < numPositive; ++i)
        xs.push_back (-xs[i]);

    for (float m : { twoPi, 1.0f, 0.1f, 3.0f, 1e-3f, 1e30f, denorm, inf, 0.0f, -twoPi, nan })
        for (float x : xs)
            EXPECT_TRUE (sameFmod (x, m));

    // Every float from 4096 up to 16384, the size of the unwrapped phases of a frame of a
    // few thousand bins, with the modulus of all phase wrapping.
    int mismatches = 0;
    for (float x = 4096.0f; x < 16384.0f && mismatches < 10; x = std::nextafter (x, inf))
    {
        const auto same = sameFmod (x, twoPi);
        if (! same)
        {
            ADD_FAILURE() << same.message();
            ++mismatches;
        }
    }

    // Random bit patterns of both signs and of every magnitude, against several moduli.
    const uint32_t seed = 20240611;
    std::mt19937 rng (seed);
    for (int i = 0; i < 2000000 && mismatches < 10; ++i)
    {
        const uint32_t bits = (uint32_t) rng();
        float x;
        std::memcpy (&x, &bits, sizeof x);
        const float m = i % 4 == 0 ? twoPi : (float) (0.001 + (double) rng() / 4294967296.0 * 100.0);
        const auto same = sameFmod (x, m);
        if (! same)
        {
            ADD_FAILURE() << "seed " << seed << ": " << same.message();
            ++mismatches;
        }
    }
}

TEST (UtilsPhase, UnwrapMatchesTheStepByStepDefinitionBitForBit)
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
                Utils::unwrapPhases (&actual, wrapFirst);
                const Floats expected = reference (v, wrapFirst);
                for (size_t i = 0; i < v.size(); ++i)
                    ASSERT_TRUE (sameFloat (actual[i], expected[i]))
                        << "seed " << seed << ", spread " << spread << ", element " << i;
            }
        }
    }
}

//==============================================================================
TEST (UtilsMissingValues, FillMissingValues)
{
    const struct { Floats in; bool extendEnd; Floats expected; } cases[] = {
        { { 0, 0, 4, 0, 0, 0, 8, 0 }, false, { 0, 2, 4, 5, 6, 7, 8, 4 } },
        { { 0, 0, 0 }, false, { 0, 0, 0 } },
        { { 0 }, false, { 0 } },
        { { 3 }, false, { 3 } },
        { { 2, 0, 0, 0, 6 }, false, { 2, 3, 4, 5, 6 } },
        { { -1, 4 }, false, { 0, 4 } }, // a negative leading value is missing too
        { { 0, 3, 0, 5, 0, 0 }, true, { 3, 3, 4, 5, 5, 5 } },
    };
    for (const auto& c : cases)
    {
        Floats v = c.in;
        Utils::fillMissingValues (&v, c.extendEnd, 0.0f);
        expectFloatsNear (v, c.expected, 1e-6f);
    }
}

TEST (UtilsMissingValues, SmoothPrimesThenBlends)
{
    Floats values { 1, 2 }, previous;
    Utils::smooth (&values, &previous, 0.75f);
    expectFloatsNear (values, { 1, 2 }, 0.0f);
    expectFloatsNear (previous, { 1, 2 }, 0.0f);

    values = { 5, 6 };
    Utils::smooth (&values, &previous, 0.75f);
    expectFloatsNear (values, { 2, 3 }, 1e-6f);
    expectFloatsNear (previous, { 2, 3 }, 1e-6f);

    values = { 1, 1, 1 }; // a new length restarts the history
    Utils::smooth (&values, &previous, 0.75f);
    expectFloatsNear (values, { 1, 1, 1 }, 0.0f);
    EXPECT_EQ (previous.size(), 3u);
}

//==============================================================================
TEST (UtilsGeometry, SegSegIntersect)
{
    const struct { float a[2][2], b[2][2]; bool expected; } cases[] = {
        { { { 0, 0 }, { 1, 1 } }, { { 0, 1 }, { 1, 0 } }, true },  // X
        { { { 0, 0 }, { 1, 0 } }, { { 0, 1 }, { 1, 1 } }, false }, // parallel
        { { { 0, 0 }, { 1, 1 } }, { { 2, 0 }, { 3, -1 } }, false }, // apart
        { { { 0, 0 }, { 2, 0 } }, { { 1, -1 }, { 1, 1 } }, true },  // T crossing
    };
    for (const auto& c : cases)
    {
        float a[2][2] = { { c.a[0][0], c.a[0][1] }, { c.a[1][0], c.a[1][1] } };
        float b[2][2] = { { c.b[0][0], c.b[0][1] }, { c.b[1][0], c.b[1][1] } };
        EXPECT_EQ (Utils::segSegIntersect (a, b), c.expected);
    }
}

//==============================================================================
TEST (ParamSmootherTest, CoefficientsAndRamp)
{
    ParamSmoother wetFreq (20.0f, 0.546875f, 44100.0f);
    EXPECT_NEAR (wetFreq.getA(), 0.77064514f, 1e-7f);
    EXPECT_NEAR (wetFreq.getB(), 0.22935486f, 1e-7f);
    EXPECT_EQ (wetFreq.getCurrentValue(), 20.0f);
    EXPECT_EQ (wetFreq.getTargetValue(), 20.0f);

    wetFreq.setTargetValue (120.0f);
    const float a = wetFreq.getA();
    EXPECT_FLOAT_EQ (wetFreq.nextValue(), a * 20.0f + (1.0f - a) * 120.0f);
    for (int i = 0; i < 200; ++i)
        wetFreq.nextValue();
    EXPECT_NEAR (wetFreq.getCurrentValue(), 120.0f, 1e-3f);

    wetFreq.resetTo (5.0f, 48000.0f);
    EXPECT_EQ (wetFreq.getCurrentValue(), 5.0f);
    EXPECT_EQ (wetFreq.getTargetValue(), 5.0f);
    EXPECT_NEAR (wetFreq.getA(), std::exp (-2.0 * M_PI / (0.000546875 * 48000.0)), 1e-7);

    ParamSmoother frozen (1.0f, 140.0f, 0.0f); // no rate: jumps instead of dividing by zero
    frozen.setTargetValue (2.0f);
    EXPECT_EQ (frozen.nextValue(), 2.0f);
}

// applyGain steps the smoother once per sample, and consecutive blocks continue one ramp.
TEST (ParamSmootherTest, ApplyGainRampsAcrossBlocks)
{
    ParamSmoother oneBlock (1.0f, 140.0f, 44100.0f);
    ParamSmoother twoBlocks (1.0f, 140.0f, 44100.0f);
    ParamSmoother reference (1.0f, 140.0f, 44100.0f);
    for (auto* s : { &oneBlock, &twoBlocks, &reference })
        s->setTargetValue (0.25f);

    const Floats input (100, 2.0f);
    Floats whole (100), first (60), second (40);
    Utils::applyGain (input, &whole, &oneBlock);
    Utils::applyGain (Floats (60, 2.0f), &first, &twoBlocks);
    Utils::applyGain (Floats (40, 2.0f), &second, &twoBlocks);

    for (size_t i = 0; i < input.size(); ++i)
    {
        const float expected = 2.0f * reference.nextValue();
        EXPECT_FLOAT_EQ (whole[i], expected) << "sample " << i;
        EXPECT_FLOAT_EQ (i < 60 ? first[i] : second[i - 60], expected) << "sample " << i;
    }
    EXPECT_EQ (oneBlock.getCurrentValue(), twoBlocks.getCurrentValue());
    EXPECT_LT (whole.back(), whole.front());

    Floats inPlace { 1.0f, 1.0f };
    Utils::applyGain (inPlace, &inPlace, nullptr);
    expectFloatsNear (inPlace, { 1.0f, 1.0f }, 0.0f);
}
