// The built VST3 as a DAW runs it, with every allocator entry and the locks counted on the audio
// thread inside the plug-in's own process call: at blocks of 64, 512 and 4096 samples, in both
// separation modes, with "Smart Resynth" switched on and off while audio runs, with the part
// outputs on and off, and with the editor open.

#include "hosttest/RealtimeHostSupport.h"
#include "hosttest/vst3/Vst3Host.h"
#include "tests/common/CountingAllocator.h"
#include "tests/gui/XvfbSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vktest::realtime;

namespace
{
using namespace vk::vst3;

class Vst3Realtime : public ::testing::TestWithParam<Case>
{
};

TEST_P (Vst3Realtime, ProcessAllocatesNothingAndLocksAtMostOncePerBlock)
{
    ASSERT_TRUE (vktest::AllocationScope::countsEveryEntry());
    const auto& c = GetParam();
    Module module (VK_VST3_BUNDLE);
    ASSERT_EQ (module.error(), "");

    std::unique_ptr<XvfbSession> xvfb;
    Display* display = nullptr;
    Window window = 0;
    if (c.editor)
    {
        XInitThreads();
        xvfb = std::make_unique<XvfbSession>();
        if (! xvfb->start())
            GTEST_SKIP() << "no virtual X server";
        setenv ("DISPLAY", xvfb->getDisplayName().c_str(), 1);
        display = XOpenDisplay (xvfb->getDisplayName().c_str());
        ASSERT_NE (display, nullptr);
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 460, 530, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
    }

    HostContext host (true);
    {
        Instance instance (module, host);
        ASSERT_TRUE (instance.isValid());
        ASSERT_TRUE (instance.setBuses (2, c.parts ? 2 : 0, c.parts ? 2 : 0));
        ASSERT_TRUE (instance.prepare (rate, c.block));
        if (c.editor)
        {
            ASSERT_TRUE (instance.openEditor ((unsigned long) window));
        }
        const auto smart = instance.findParameter ("Smart Resynth");
        const auto mode = instance.findParameter ("Separation Mode");
        ASSERT_GE (smart, 0);
        ASSERT_GE (mode, 0);

        std::vector<std::vector<float>> samples (6);
        for (size_t ch = 0; ch < samples.size(); ++ch)
            samples[ch] = noise (c.block, (unsigned) ch + 1);
        std::vector<std::vector<float*>> buses { { samples[0].data(), samples[1].data() },
                                                 { samples[0].data(), samples[1].data() },
                                                 { samples[2].data(), samples[3].data() },
                                                 { samples[4].data(), samples[5].data() } };
        // The host's side of every block is prepared here, so that what is counted is the
        // plug-in's: the mode in the first block, "Smart Resynth" on and off again later.
        std::vector<ParameterChanges> changes ((size_t) blocksPerRun);
        changes[0].add ((Vst::ParamID) mode, 0, c.refined ? 1.0 : 0.0);
        changes[blocksPerRun / 3].add ((Vst::ParamID) smart, 0, 1.0);
        changes[2 * blocksPerRun / 3].add ((Vst::ParamID) smart, c.block / 2, 0.0);

        Counts worst;
        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            for (int b = 0; b < blocksPerRun; ++b)
            {
                vktest::AllocationScope scope;
                const auto result = instance.process (buses, c.block, &changes[(size_t) b]);
                scope.stop();
                note (worst, scope);
                if (getenv ("VK_DEBUG_RT") && (scope.allocatorCalls() > 0 || scope.locks() > 0))
                    printf ("block %d: %s\n", b, scope.describe().c_str());
                if (result != kResultOk)
                    worst.what = "process failed";
            }
            done = true;
        });
        // The UI thread meanwhile serves the host's run loop: the editor draws, notices arrive.
        while (! done)
            host.getRunLoop().pump (5);
        audio.join();

        EXPECT_EQ (worst.allocatorCalls, 0) << worst.what;
        // The framework's callback lock, uncontended: at most one per block.
        EXPECT_LE (worst.locks, 1);
        instance.tearDown();
    }
    if (display != nullptr)
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }
}

std::vector<Case> vst3Cases()
{
    std::vector<Case> all;
    for (int block : { 64, 512, 4096 })
        for (bool refined : { false, true })
            for (bool parts : { false, true })
                all.push_back ({ block, refined, parts, false });
    for (bool refined : { false, true })
        all.push_back ({ 512, refined, true, true });
    return all;
}

INSTANTIATE_TEST_SUITE_P (BlocksModesPartsEditor, Vst3Realtime, ::testing::ValuesIn (vst3Cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return describe (info.param); });
} // namespace
