// The built VST3 in a host written against the SDK's interfaces alone, which sees every call the
// plug-in makes into it and on which thread: notifications, bus arrangements, 64-bit processing
// and the program list.

#include "hosttest/vst3/Vst3Host.h"
#include "tests/gui/XvfbSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

using namespace vk::vst3;

namespace
{
const std::string bundlePath = VK_VST3_BUNDLE;
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

std::string describe (const HostCall& c)
{
    static const char* names[] = { "restartComponent", "setDirty", "beginEdit", "performEdit", "endEdit", "requestOpenEditor", "other" };
    return std::string (names[(int) c.kind]) + " flags " + std::to_string (c.flags) + (c.onUiThread ? " on the UI thread" : " off the UI thread")
           + (c.afterTerminate ? " after terminate" : "");
}

// Stereo noise through the main bus, in place.
struct Audio
{
    explicit Audio (int numSamples, unsigned seed = 7) : samples (6, std::vector<float> ((size_t) numSamples))
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        for (auto& channel : samples)
            for (auto& s : channel)
                s = u (rng);
        buses = { { samples[0].data(), samples[1].data() }, { samples[0].data(), samples[1].data() },
                  { samples[2].data(), samples[3].data() }, { samples[4].data(), samples[5].data() } };
    }
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<float*>> buses;
};

void processBlocks (Instance& instance, int blocks, Vst::IParameterChanges* firstChanges = nullptr)
{
    Audio audio (blockSize);
    for (int b = 0; b < blocks; ++b)
        ASSERT_EQ (instance.process (audio.buses, blockSize, b == 0 ? firstChanges : nullptr), kResultOk);
}

// Every call a host got: none after terminate, none off the UI thread but the latency notices
// that a host without a run loop can't be sent otherwise.
void expectWellBehaved (const std::vector<HostCall>& calls, bool mayUsePluginThreadForLatency)
{
    for (const auto& c : calls)
    {
        SCOPED_TRACE (describe (c));
        EXPECT_FALSE (c.afterTerminate);
        if (c.onUiThread)
            continue;
        EXPECT_TRUE (mayUsePluginThreadForLatency);
        EXPECT_EQ (c.kind, HostCall::Kind::restartComponent);
        EXPECT_EQ (c.flags & Vst::kParamValuesChanged, 0);
    }
}

class Vst3Conformance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<Module> (bundlePath);
        ASSERT_EQ (module->error(), "");
    }

    std::unique_ptr<Module> module;
};
} // namespace

// A host that restores a state and closes the plug-in at once, as one closing a project right
// after loading it. Nothing may reach the host after terminate, and the notice that follows the
// state goes out on the host's UI thread or not at all.
TEST_F (Vst3Conformance, RestoreThenDeleteNeverCallsTheHostLate)
{
    for (bool runLoop : { false, true })
    {
        SCOPED_TRACE (runLoop ? "the host offers a run loop" : "no run loop");
        std::vector<std::unique_ptr<HostContext>> hosts; // kept, to record anything that arrives late
        for (int run = 0; run < 20; ++run)
        {
            hosts.push_back (std::make_unique<HostContext> (runLoop));
            auto& host = *hosts.back();
            Instance instance (*module, host);
            ASSERT_TRUE (instance.isValid());
            ASSERT_TRUE (instance.setBuses (2, 0, 0));
            ASSERT_TRUE (instance.prepare (rate, blockSize));
            processBlocks (instance, 4);
            const auto state = instance.getState();
            instance.setState (state);
            if (run % 2 == 1)
                host.getRunLoop().pump (5);
            instance.tearDown();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        for (auto& host : hosts)
        {
            host->getRunLoop().pump (1);
            EXPECT_EQ (host->getRunLoop().numTimers(), 0u) << "a timer was left in the host's run loop";
            expectWellBehaved (host->takeCalls(), ! runLoop);
        }
    }
}

// The notice that follows a restored state reaches a host with a run loop, on its UI thread.
TEST_F (Vst3Conformance, RestoredValuesAreAnnouncedThroughTheRunLoop)
{
    HostContext host (true);
    Instance instance (*module, host);
    ASSERT_TRUE (instance.setBuses (2, 0, 0));
    ASSERT_TRUE (instance.prepare (rate, blockSize));
    instance.setState (instance.getState());
    host.getRunLoop().pump (200);
    const auto calls = host.takeCalls();
    expectWellBehaved (calls, false);
    int valuesChanged = 0;
    for (const auto& c : calls)
        valuesChanged += c.kind == HostCall::Kind::restartComponent && (c.flags & Vst::kParamValuesChanged) != 0;
    EXPECT_EQ (valuesChanged, 1);
}

// "Smart Resynth" changes the latency while audio runs; the host hears of it, on its UI thread
// when it has a run loop, and the processor reports the new value.
TEST_F (Vst3Conformance, LatencyChangeReachesTheHost)
{
    for (bool runLoop : { true, false })
    {
        SCOPED_TRACE (runLoop ? "the host offers a run loop" : "no run loop");
        HostContext host (runLoop);
        Instance instance (*module, host);
        ASSERT_TRUE (instance.setBuses (2, 0, 0));
        ASSERT_TRUE (instance.prepare (rate, blockSize));
        // The notice of the first latency, from the activation, goes first.
        for (int wait = 0; wait < 20; ++wait)
            host.getRunLoop().pump (10);
        expectWellBehaved (host.takeCalls(), ! runLoop);
        const auto before = instance.getLatency();
        const auto smart = instance.findParameter ("Smart Resynth");
        ASSERT_GE (smart, 0);

        ParameterChanges changes;
        changes.add ((Vst::ParamID) smart, 0, 1.0);
        processBlocks (instance, 4, &changes);

        bool heard = false;
        for (int wait = 0; wait < 200 && ! (heard && instance.getLatency() == before + 3 * 512); ++wait)
        {
            host.getRunLoop().pump (10);
            for (const auto& c : host.takeCalls())
            {
                heard |= c.kind == HostCall::Kind::restartComponent && (c.flags & Vst::kLatencyChanged) != 0;
                if (runLoop)
                {
                    EXPECT_TRUE (c.onUiThread) << describe (c);
                }
            }
        }
        EXPECT_TRUE (heard);
        EXPECT_EQ (instance.getLatency(), before + 3 * 512);
        instance.tearDown();
        expectWellBehaved (host.takeCalls(), ! runLoop);
    }
}

// With the editor open, JUCE's message thread is the host's UI thread: the notices go out there.
// Closing the plug-in with its editor open leaves nothing behind either.
TEST_F (Vst3Conformance, RestoreThenDeleteWithTheEditorOpen)
{
    XInitThreads();
    XvfbSession xvfb;
    if (! xvfb.start())
        GTEST_SKIP() << "no virtual X server";
    setenv ("DISPLAY", xvfb.getDisplayName().c_str(), 1);
    Display* display = XOpenDisplay (xvfb.getDisplayName().c_str());
    ASSERT_NE (display, nullptr);
    // Xvfb runs no window manager, so the editor's look-ups of its atoms fail; a host survives that.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    std::vector<std::unique_ptr<HostContext>> hosts;
    for (int run = 0; run < 3; ++run)
    {
        hosts.push_back (std::make_unique<HostContext> (false));
        auto& host = *hosts.back();
        const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 460, 530, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        Instance instance (*module, host);
        ASSERT_TRUE (instance.setBuses (2, 0, 0));
        ASSERT_TRUE (instance.prepare (rate, blockSize));
        ASSERT_TRUE (instance.openEditor ((unsigned long) window));
        host.getRunLoop().pump (100);
        processBlocks (instance, 4);
        host.getRunLoop().pump (50);
        expectWellBehaved (host.takeCalls(), true); // what came before the editor opened
        instance.setState (instance.getState());
        host.getRunLoop().pump (run == 0 ? 300 : 1);
        if (run == 0)
        {
            int valuesChanged = 0;
            for (const auto& c : host.takeCalls())
            {
                EXPECT_TRUE (c.onUiThread) << describe (c);
                valuesChanged += c.kind == HostCall::Kind::restartComponent && (c.flags & Vst::kParamValuesChanged) != 0;
            }
            EXPECT_EQ (valuesChanged, 1);
        }
        instance.tearDown();
        XDestroyWindow (display, window);
        XFlush (display);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    for (auto& host : hosts)
        expectWellBehaved (host->takeCalls(), true);
    XCloseDisplay (display);
}

// Ardour 7 answers a latency notice by deactivating and activating the plug-in on the thread that
// sent it, while its audio thread goes on calling process; a host may also change the maximum
// block between the two. Nothing may be rebuilt under a block in flight: the output stays finite
// and the processing survives. (Before, the audio thread wrote into freed storage here.)
TEST_F (Vst3Conformance, ReactivationWhileTheAudioThreadProcesses)
{
    HostContext host (false);
    Instance instance (*module, host);
    ASSERT_TRUE (instance.setBuses (2, 2, 2));
    ASSERT_TRUE (instance.prepare (rate, 2048));
    const auto smart = instance.findParameter ("Smart Resynth");
    ASSERT_GE (smart, 0);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, failures { 0 };
    std::thread audioThread ([&]
    {
        Audio audio (blockSize);
        ParameterChanges changes;
        for (int b = 0; ! done; ++b)
        {
            // Smart Resynth on and off, so the latency keeps changing as in the host.
            changes.clear();
            if (b % 16 == 0)
                changes.add ((Vst::ParamID) smart, 0, (b / 16) % 2 == 0 ? 1.0 : 0.0);
            if (instance.process (audio.buses, blockSize, &changes) != kResultOk)
                ++failures;
            for (int c = 0; c < 6; ++c)
                for (auto& s : audio.samples[(size_t) c])
                    if (! std::isfinite (s))
                    {
                        ++failures;
                        s = 0.0f;
                    }
            ++blocks;
        }
    });

    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE (instance.reactivate (i % 3 == 2 ? (i % 2 == 0 ? 512 : 2048) : 0));
    // Wait until the audio thread has run on the last preparation too.
    for (const int target = blocks + 20; blocks < target;)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    done = true;
    audioThread.join();

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (blocks.load(), 20);
    instance.tearDown();
}

// Whatever shape a host gives the part outputs (mono, stereo or off), the plug-in takes it: a
// part shaped unlike the main bus is the mono part in both channels, or the stereo part's mid.
TEST_F (Vst3Conformance, AnyPartOutputShapeIsAccepted)
{
    struct Case
    {
        int main, harmonic, ketra;
    };
    const Case cases[] = { { 1, 2, 2 }, { 2, 1, 1 }, { 1, 0, 0 }, { 2, 0, 0 }, { 2, 1, 0 }, { 1, 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "main " << c.main << ", harmonic " << c.harmonic << ", ketra " << c.ketra);
        HostContext host (false);
        Instance instance (*module, host);
        ASSERT_TRUE (instance.setBuses (c.main, c.harmonic, c.ketra));
        ASSERT_TRUE (instance.prepare (rate, blockSize));
        const int length = 20 * blockSize;
        Audio audio (length, 3);
        auto input = audio.samples; // the main input, kept
        std::vector<std::vector<float*>> buses (4);
        std::vector<std::vector<float>> outs (6, std::vector<float> ((size_t) length, 0.0f));
        for (int ch = 0; ch < c.main; ++ch)
            buses[0].push_back (input[(size_t) ch].data());
        for (int ch = 0; ch < c.main; ++ch)
            buses[1].push_back (outs[(size_t) ch].data());
        const int shapes[] = { c.harmonic, c.ketra };
        for (int part = 0; part < 2; ++part)
            for (int ch = 0; ch < std::max (1, shapes[part]); ++ch)
                buses[(size_t) (2 + part)].push_back (outs[(size_t) (2 + 2 * part + ch)].data());

        for (int pos = 0; pos < length; pos += blockSize)
        {
            auto at = buses;
            for (auto& bus : at)
                for (auto*& p : bus)
                    p += pos;
            ASSERT_EQ (instance.process (at, blockSize), kResultOk);
        }

        // Where both parts are on they add up to the main output, mixed to their shape.
        if (c.harmonic > 0 && c.ketra > 0)
        {
            float maxDiff = 0.0f, level = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                const float main = c.main == 1 ? outs[0][(size_t) i] : 0.5f * (outs[0][(size_t) i] + outs[1][(size_t) i]);
                for (int ch = 0; ch < c.harmonic; ++ch)
                {
                    const float sum = outs[(size_t) (2 + ch)][(size_t) i] + outs[(size_t) (4 + ch)][(size_t) i];
                    maxDiff = std::max (maxDiff, std::abs (sum - main));
                }
                level = std::max (level, std::abs (main));
            }
            EXPECT_GT (level, 0.05f);
            EXPECT_LT (maxDiff, 1e-5f);
        }
        instance.tearDown();
    }
}

// A 64-bit host gets the 32-bit output, converted at the edges.
TEST_F (Vst3Conformance, DoublePrecisionProcessing)
{
    const int length = 16 * blockSize;
    Audio audio (length, 4);
    std::vector<float> floatOut[2];
    std::vector<double> doubleOut[2];
    for (bool useDouble : { false, true })
    {
        HostContext host (false);
        Instance instance (*module, host);
        ASSERT_TRUE (instance.setBuses (2, 0, 0));
        ASSERT_TRUE (instance.prepare (rate, blockSize, useDouble));
        if (useDouble)
        {
            std::vector<std::vector<double>> d (2);
            for (int c = 0; c < 2; ++c)
                d[(size_t) c].assign (audio.samples[(size_t) c].begin(), audio.samples[(size_t) c].end());
            std::vector<std::vector<double>> parts (4, std::vector<double> ((size_t) length));
            for (int pos = 0; pos < length; pos += blockSize)
            {
                std::vector<std::vector<double*>> buses { { d[0].data() + pos, d[1].data() + pos },
                                                          { d[0].data() + pos, d[1].data() + pos },
                                                          { parts[0].data() + pos, parts[1].data() + pos },
                                                          { parts[2].data() + pos, parts[3].data() + pos } };
                ASSERT_EQ (instance.process (buses, blockSize), kResultOk);
            }
            doubleOut[0] = d[0];
            doubleOut[1] = d[1];
        }
        else
        {
            auto f = audio.samples;
            for (int pos = 0; pos < length; pos += blockSize)
            {
                std::vector<std::vector<float*>> buses { { f[0].data() + pos, f[1].data() + pos },
                                                         { f[0].data() + pos, f[1].data() + pos },
                                                         { f[2].data() + pos, f[3].data() + pos },
                                                         { f[4].data() + pos, f[5].data() + pos } };
                ASSERT_EQ (instance.process (buses, blockSize), kResultOk);
            }
            floatOut[0] = f[0];
            floatOut[1] = f[1];
        }
        instance.tearDown();
    }
    double maxDiff = 0.0, level = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            maxDiff = std::max (maxDiff, std::abs (doubleOut[c][(size_t) i] - (double) floatOut[c][(size_t) i]));
            level = std::max (level, std::abs (doubleOut[c][(size_t) i]));
        }
    EXPECT_GT (level, 0.05);
    EXPECT_LT (maxDiff, 1e-6);
}

// Steinberg's validator lists the program list; every program has a name a host can show.
TEST_F (Vst3Conformance, EveryProgramIsNamed)
{
    HostContext host (false);
    Instance instance (*module, host);
    const auto names = instance.getProgramNames();
    EXPECT_GT (names.size(), 1u);
    for (const auto& name : names)
        EXPECT_FALSE (name.empty());
}
