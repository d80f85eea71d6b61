// The frame engine's gain at the plug-in's frame sizes.

#include "dsp/OverlapAdd.h"
#include "tests/dsp/OverlapAddTestSupport.h"
#include "tests/common/SizedSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vk;
using namespace vktest;

class OverlapAddSizes : public ::testing::TestWithParam<int>
{
};

// With overlap 4 the windows overlap-add to the engine's fixed gain of 0.990, flat along the frame.
TEST_P (OverlapAddSizes, IdentityGainIsFlat)
{
    const int n = GetParam();
    OverlapAdd engine;
    prepareEngine (engine, n, 4, 4 * n);
    const std::vector<float> ones ((size_t) (4 * n), 1.0f);
    engine.feed (ones);

    // The hop - 1 samples of silence the reset queued, then a hop per frame: 16 frames.
    std::vector<float> out;
    const int count = engine.getOutSamples (vktest::sized (out, engine.getNumOutSamples()));
    ASSERT_EQ (count, n / 4 - 1 + 4 * n);

    // The ones come out after N - 1 samples, each with all its frames.
    const auto [lo, hi] = std::minmax_element (out.begin() + (n - 1), out.end());
    EXPECT_LT (*hi - *lo, 1e-4f);
    EXPECT_NEAR (0.5f * (*lo + *hi), 0.990f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (PlugInSizes, OverlapAddSizes, ::testing::Values (1024, 2048, 4096, 8192));
