// A channel's slices: calls longer than the prepared largest block go through in pieces, with
// the bits of the same stream cut into prepared-size slices by the caller.

#include "engine/ChannelChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace vk;

namespace
{
std::vector<float> runChain (int maxBlock, int callLength, const std::vector<float>& input,
                             const ChannelChain::BlockSettings& settings)
{
    ChannelChain chain;
    chain.prepare ({ 44100.0, 1024, 4, maxBlock }, 1024);
    chain.delay.setDelay (1023.0f);
    std::vector<float> output (input.size());
    for (size_t start = 0; start < input.size(); start += (size_t) callLength)
    {
        const int len = (int) std::min ((size_t) callLength, input.size() - start);
        auto callSettings = settings;
        if (callSettings.bypassMix != nullptr)
            callSettings.bypassMix += start;
        chain.process (input.data() + start, output.data() + start, len, callSettings, {});
    }
    return output;
}
} // namespace

TEST (ChannelChain, LongCallsMatchPreparedSlices)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> input (20000);
    for (auto& x : input)
        x = dist (rng);

    ChannelChain::BlockSettings classic;
    classic.wetFreq = 500.0f;
    ChannelChain::BlockSettings inFrame = classic;
    inFrame.wetBandInFrame = true;
    // A bypass fade that differs at every sample, so each piece must read its own part.
    std::vector<float> bypass (input.size());
    for (size_t i = 0; i < bypass.size(); ++i)
        bypass[i] = (float) i / (float) bypass.size();
    ChannelChain::BlockSettings halfBypassed = classic;
    halfBypassed.bypassMix = bypass.data();

    for (const auto* settings : { &classic, &inFrame, &halfBypassed })
    {
        const auto sliced = runChain (256, 256, input, *settings);
        const auto long3000 = runChain (256, 3000, input, *settings);
        ASSERT_TRUE (std::equal (sliced.begin(), sliced.end(), long3000.begin()));
        EXPECT_GT (*std::max_element (sliced.begin(), sliced.end()), 0.1f) << "the chain made output";
    }
}

TEST (ChannelChain, UnpreparedPassesTheInputOn)
{
    ChannelChain chain;
    const std::vector<float> input { 0.25f, -0.5f, 1.0f };
    std::vector<float> output (3, 9.0f);
    chain.process (input.data(), output.data(), 3, {}, {});
    EXPECT_EQ (output, input);
}
