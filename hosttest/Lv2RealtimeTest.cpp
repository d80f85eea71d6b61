// The built LV2 as a DAW runs it, with every allocator entry and the locks counted on the audio
// thread inside the plug-in's own run call: at blocks of 64, 512 and 4096 samples, in both
// separation modes, with "Smart Resynth" switched on and off while audio runs, and with the part
// outputs on and off.

#include "hosttest/RealtimeHostSupport.h"
#include "hosttest/lilv/LilvHost.h"
#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vktest::realtime;

namespace
{
class Lv2Realtime : public ::testing::TestWithParam<Case>
{
};

TEST_P (Lv2Realtime, RunAllocatesNothingAndLocksAtMostOncePerBlock)
{
    ASSERT_TRUE (vktest::AllocationScope::countsEveryEntry());
    const auto& c = GetParam();
    const std::string uri = VK_LV2_URI;
    vk::LilvHost host (VK_LV2_BUNDLE, uri, rate, (uint32_t) c.block);
    ASSERT_TRUE (host.error().empty()) << host.error();

    const auto& ins = host.audioPorts (true);
    const auto& outs = host.audioPorts (false);
    ASSERT_EQ (ins.size(), 2u);
    ASSERT_EQ (outs.size(), 6u);
    for (size_t i = 2; i < outs.size(); ++i)
        host.connectAudio (outs[i], c.parts);

    Counts worst;
    std::thread audio ([&]
    {
        for (int b = 0; b < blocksPerRun; ++b)
        {
            // Host side: the input and the parameter messages of this block.
            for (size_t i = 0; i < ins.size(); ++i)
            {
                auto& in = host.audioBuffer (ins[i]);
                const auto n = noise (c.block, (unsigned) (b * 2 + (int) i + 1));
                std::copy (n.begin(), n.end(), in.begin());
            }
            if (b == 0)
                host.setProperty (uri + ":separationMode", c.refined ? 1.0f : 0.0f);
            if (b == blocksPerRun / 3)
                host.setProperty (uri + ":smartResynth", 1.0f);
            if (b == 2 * blocksPerRun / 3)
                host.setProperty (uri + ":smartResynth", 0.0f);
            host.beginRun();

            vktest::AllocationScope scope;
            host.runPlugin();
            scope.stop();
            note (worst, scope);

            host.endRun();
        }
    });
    audio.join();

    EXPECT_EQ (worst.allocatorCalls, 0) << worst.what;
    EXPECT_LE (worst.locks, 1);
}

std::vector<Case> lv2Cases()
{
    std::vector<Case> all;
    for (int block : { 64, 512, 4096 })
        for (bool refined : { false, true })
            for (bool parts : { false, true })
                all.push_back ({ block, refined, parts, false });
    return all;
}

INSTANTIATE_TEST_SUITE_P (BlocksModesParts, Lv2Realtime, ::testing::ValuesIn (lv2Cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return describe (info.param); });
} // namespace
