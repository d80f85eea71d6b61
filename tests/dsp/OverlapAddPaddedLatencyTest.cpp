/*
 * Checks an engine that is never reset. It is built straight from its sizes and fed one impulse in
 * equal blocks. The impulse must come out exactly once, at the identity gain, and at a delay set
 * by the block length. Every other output sample must stay below 1e-6.
 */
#include "dsp/OverlapAdd.h"
#include "tests/dsp/OverlapAddTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vk;
using namespace vktest;

// Without reset() the engine pads the first blocks with zeros; with block lengths that divide
// the hop or are multiples of it, the delay is N - min (B, hop).
struct PaddedLatencyCase
{
    int blockLength;
    int expectedLatency;
};

class OverlapAddPaddedLatency : public ::testing::TestWithParam<PaddedLatencyCase>
{
};

TEST_P (OverlapAddPaddedLatency, ImpulseComesOutOnceAtTheDelay)
{
    const auto [blockLength, expectedLatency] = GetParam();
    // With overlap 4 the hop is 2048 / 4 = 512, the value min (B, hop) is taken against.
    constexpr int n = 2048;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine (n, 4, true);

    std::vector<float> impulse ((size_t) (6 * n), 0.0f);
    // The impulse sits three hops in, so it lands after the zero-padded opening blocks for every
    // block length listed.
    constexpr int impulsePos = 1536;
    impulse[impulsePos] = 1.0f;
    const auto y = runBlocks (engine, impulse, { blockLength }, false);

    // The expected index is the input position plus the delay, for example 1536 + 1984 = 3520 for
    // blocks of 64.
    const int expectedPos = impulsePos + expectedLatency;
    EXPECT_NEAR (y[(size_t) expectedPos], identityGain, 1e-4);
    for (int d = 0; d < (int) y.size(); ++d)
        if (d != expectedPos)
        {
            ASSERT_LT (std::abs (y[(size_t) d]), 1e-6f) << "output " << d;
        }
}

// Each expected value is 2048 - min (B, 512). Blocks of 64 give 1984 and 256 give 1792. 512, 1024
// and 2048 all clamp to the hop and give 1536.
INSTANTIATE_TEST_SUITE_P (PowerOfTwoBlocks, OverlapAddPaddedLatency,
                          ::testing::Values (PaddedLatencyCase { 64, 1984 }, PaddedLatencyCase { 256, 1792 },
                                             PaddedLatencyCase { 512, 1536 }, PaddedLatencyCase { 1024, 1536 },
                                             PaddedLatencyCase { 2048, 1536 }));
