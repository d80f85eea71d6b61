#include "dsp/OverlapAdd.h"
#include "tests/dsp/OverlapAddTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vk;
using namespace vktest;

// The frame engine's null test: after reset() the output is the input delayed by exactly
// getLatencySamples() and scaled by the identity gain, for any sequence of block lengths.
struct NullTestCase
{
    int fftSize;
    unsigned seed;
};

class OverlapAddNullTest : public ::testing::TestWithParam<NullTestCase>
{
};

TEST_P (OverlapAddNullTest, OutputIsDelayedInputForAnyBlockLengths)
{
    const auto [n, seed] = GetParam();
    SCOPED_TRACE ("fftSize " + std::to_string (n) + ", seed " + std::to_string (seed));

    OverlapAdd engine;
    prepareEngine (engine, n);
    ASSERT_EQ (engine.getLatencySamples(), n - 1);

    const int length = 12 * n + 333;
    const auto x = whiteNoise (length, seed);
    const auto lengths = makeBlockLengths (n, seed, 400);
    const auto y = runBlocks (engine, x, lengths, true);
    ASSERT_EQ ((int) y.size(), length);

    const int latency = n - 1;
    const int warmUp = n - n / 4;
    const float identityGain = measureIdentityGain (n);
    const auto profile = identityGainProfile (n, 4, length);

    // Before the input arrives the engine resynthesises the silence it assumes.
    for (int d = 0; d < latency; ++d)
        ASSERT_NEAR (y[(size_t) d], 0.0f, 1e-6f) << "output " << d;

    for (int d = latency; d < length; ++d)
    {
        const int t = d - latency;
        // Exact closed form: every sample has all its frames, from the first one on (the profile
        // repeats every hop once the frames of the start are complete).
        const int steady = t < warmUp ? t + warmUp : t;
        ASSERT_NEAR (y[(size_t) d], profile[(size_t) steady] * x[(size_t) t], 1e-5) << "output " << d;
        ASSERT_NEAR (y[(size_t) d], identityGain * x[(size_t) t], 1e-4) << "output " << d;
    }
}

INSTANTIATE_TEST_SUITE_P (RandomBlocks, OverlapAddNullTest,
                          ::testing::Values (NullTestCase { 1024, 11 }, NullTestCase { 1024, 12 },
                                             NullTestCase { 2048, 21 }, NullTestCase { 2048, 22 },
                                             NullTestCase { 4096, 41 }));
