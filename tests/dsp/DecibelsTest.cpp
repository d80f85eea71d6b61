// Decibels, normalised dB positions and gamma shaping.

#include "dsp/Decibels.h"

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

TEST (Decibels, AmpToDBAndBack)
{
    // Negative amplitudes are taken by magnitude: -1 gives 0 dB and -0.5 gives 20·log10(0.5) ≈
    // -6.0206.
    EXPECT_EQ (Decibels::ampToDB (0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (Decibels::ampToDB (-1.0f), 0.0f);
    EXPECT_NEAR (Decibels::ampToDB (10.0f), 20.0f, 1e-5f);
    EXPECT_NEAR (Decibels::ampToDB (-0.5f), -6.0206f, 1e-4f);

    // With a threshold of 0.25 and a floor of -99, any magnitude at or below 0.25 gives the floor,
    // while 0.2500001 gives 20·log10(0.25) ≈ -12.04.
    EXPECT_EQ (Decibels::ampToDB (0.25f, 0.25f, -99.0f), -99.0f);
    EXPECT_EQ (Decibels::ampToDB (-0.25f, 0.25f, -99.0f), -99.0f);
    EXPECT_NEAR (Decibels::ampToDB (0.2500001f, 0.25f, -99.0f), -12.0412f, 1e-3f);

    Floats dB;
    // The array form writes into dB: 0 falls to the -120 floor, 0.1 gives -20 and -0.001 gives
    // -60.
    Decibels::ampToDB (&dB, { 1.0f, 0.0f, 0.1f, -0.001f }, 1e-15f, -120.0f);
    expectFloatsNear (dB, { 0.0f, -120.0f, -20.0f, -60.0f }, 1e-4f);

    EXPECT_NEAR (Decibels::DBToAmp (20.0f), 10.0f, 1e-5f);
    EXPECT_NEAR (Decibels::DBToAmp (-6.0206f), 0.5f, 1e-5f);
    // The in-place inverse turns the -120 floor into 1e-6, not back into zero.
    Decibels::DBToAmp (&dB);
    expectFloatsNear (dB, { 1.0f, 1e-6f, 0.1f, 0.001f }, 1e-6f);
}

TEST (Decibels, NormalizedDBPositions)
{
    // Positions map -120…0 dB onto 0…1 without clamping: 1e-3 (-60 dB) gives 0.5, 1e-7 (-140 dB)
    // gives -1/6 and 10 (+20 dB) gives 7/6, yet 0 and 1e-16 both give 0.
    const struct { float amp, expected; } cases[] = {
        { 1.0f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f }, { 1e-16f, 0.0f },
        { 1e-3f, 0.5f }, { 1e-7f, -1.0f / 6.0f }, { 10.0f, 1.0f + 1.0f / 6.0f },
    };
    Floats amps;
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Decibels::normalizedYTodB (c.amp, -120.0f, 0.0f), c.expected, 1e-5f) << "amp " << c.amp;
        amps.push_back (c.amp);
    }

    Floats positions;
    Decibels::normalizedYTodB (amps, -120.0f, 0.0f, &positions);
    ASSERT_EQ (positions.size(), amps.size());
    for (size_t i = 0; i < amps.size(); ++i)
        EXPECT_NEAR (positions[i], cases[i].expected, 1e-5f) << "amp " << amps[i];

    // Round trips through the position and back must return each amplitude within a relative 1e-4.
    for (float amp : { 1.0f, 0.5f, 1e-3f, 2e-6f })
        EXPECT_NEAR (Decibels::normalizedYTodBInv (Decibels::normalizedYTodB (amp, -120.0f, 0.0f), -120.0f, 0.0f),
                     amp, amp * 1e-4f);
}

TEST (Decibels, Gamma)
{
    EXPECT_FLOAT_EQ (Decibels::applyGamma (0.3f, 0.5f), 0.3f); // gamma 0.5 is the identity
    // applyGamma(0.5, 0.25) is expected to be 0.5 / (2·0.5 + 1) = 0.25.
    EXPECT_FLOAT_EQ (Decibels::applyGamma (0.5f, 0.25f), 0.5f / (2.0f * 0.5f + 1.0f));
    EXPECT_FLOAT_EQ (Decibels::applyGamma (1.0f, 0.1f), 1.0f);
}
