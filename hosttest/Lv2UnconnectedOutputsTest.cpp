// The built LV2's part outputs left unconnected, as a host that does not use them leaves them.

#include "hosttest/RealtimeHostSupport.h"
#include "hosttest/lilv/LilvHost.h"
#include "tests/common/InverseTransformCounter.h"

#include <gtest/gtest.h>

using namespace vktest::realtime;

namespace
{
// A host that leaves the optional part outputs unconnected (or connects them to NULL) pays
// nothing for them: the plug-in makes no inverse transform for them, and the main output is the
// same to the bit.
TEST (Lv2UnconnectedOutputs, CostNothingAndLeaveTheMainOutputAlone)
{
    const std::string uri = VK_LV2_URI;
    constexpr int block = 512, blocks = 60;
    std::vector<std::vector<float>> mains[2];
    long transforms[2] {};
    for (int connected = 0; connected < 2; ++connected)
    {
        vk::LilvHost host (VK_LV2_BUNDLE, uri, rate, (uint32_t) block);
        ASSERT_TRUE (host.error().empty()) << host.error();
        const auto& ins = host.audioPorts (true);
        const auto& outs = host.audioPorts (false);
        for (size_t i = 2; i < outs.size(); ++i)
            host.connectAudio (outs[i], connected == 1);
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t i = 0; i < ins.size(); ++i)
            {
                const auto n = noise (block, (unsigned) (b * 2 + (int) i + 1));
                std::copy (n.begin(), n.end(), host.audioBuffer (ins[i]).begin());
            }
            host.beginRun();
            const long before = inverseTransforms.load();
            host.runPlugin();
            transforms[connected] += inverseTransforms.load() - before;
            host.endRun();
            for (size_t c = 0; c < 2; ++c)
                mains[connected].push_back (host.audioBuffer (outs[c]));
        }
    }
    EXPECT_GT (transforms[0], 0);
    EXPECT_EQ (transforms[1], 3 * transforms[0]);
    EXPECT_TRUE (mains[0] == mains[1]);
}
} // namespace
