// The built VST3 and LV2 as a DAW runs them, with every allocator entry and the locks counted on
// the audio thread inside the plug-in's own process call: at blocks of 64, 512 and 4096 samples,
// in both separation modes, with "Smart Resynth" switched on and off while audio runs, with the
// part outputs on and off, and (VST3) with the editor open.

#include "hosttest/lilv/LilvHost.h"
#include "hosttest/vst3/Vst3Host.h"
#include "tests/common/CountingAllocator.h"
#include "tests/common/InverseTransformCounter.h"
#include "tests/plugin/XvfbSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 44100.0;
constexpr int blocksPerRun = 48;

struct Case
{
    int block;
    bool refined;
    bool parts;
    bool editor;
};

std::string describe (const Case& c)
{
    return std::to_string (c.block) + "_" + (c.refined ? "Refined" : "Classic") + (c.parts ? "_parts" : "")
           + (c.editor ? "_editor" : "");
}

// What the audio thread saw over a run: the largest counts of any one block.
struct Counts
{
    long allocatorCalls = 0;
    long locks = 0;
    std::string what = "none";
};

void note (Counts& worst, const vktest::AllocationScope& scope)
{
    if (scope.allocatorCalls() > worst.allocatorCalls)
    {
        worst.allocatorCalls = scope.allocatorCalls();
        worst.what = scope.describe();
    }
    worst.locks = std::max (worst.locks, scope.locks());
}

std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    std::vector<float> v ((size_t) length);
    for (auto& s : v)
        s = u (rng);
    return v;
}

//==============================================================================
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

//==============================================================================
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
