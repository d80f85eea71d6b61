// The module as a host sees it first: the entry point and descriptor, the life of an instance,
// the thread every call into the host comes on, and nothing left behind after destroy.

#include "engine/EngineParameters.h"
#include "tests/clap/ClapTestSupport.h"

#include <cstring>
#include <string>

namespace vktest::clap
{
namespace
{
using ClapLifecycleTest = ClapTest;

TEST_F (ClapLifecycleTest, DescriptorNamesThePlugInAsTheOtherFormatsDo)
{
    ASSERT_NE (module->entry(), nullptr);
    EXPECT_TRUE (clap_version_is_compatible (module->entry()->clap_version));
    const auto* factory = module->factory();
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    const auto* desc = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (desc, nullptr);
    EXPECT_STREQ (desc->id, "invalid.vorn.vorn-ketra");
    EXPECT_STREQ (desc->name, "Vorn_Ketra");
    EXPECT_STREQ (desc->vendor, "Vorn Audio");
    EXPECT_STREQ (desc->version, VK_VERSION);

    std::vector<std::string> features;
    for (auto** f = desc->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "stereo", "mono" }));

    // Another id, or no host, creates nothing.
    Host host;
    EXPECT_EQ (factory->create_plugin (factory, host.get(), "invalid.vorn.other"), nullptr);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);
}

// The whole life, with and without the host's timers (the framework's messages then run on a
// private thread): every call into the host on the thread CLAP names for it.
TEST_F (ClapLifecycleTest, CreateActivateProcessDeactivateDestroy)
{
    for (const bool timers : { true, false })
    {
        SCOPED_TRACE (timers ? "host timers" : "private message thread");
        Host host (timers);
        {
            Instance instance (*module, host);
            ASSERT_TRUE (instance.isValid());
            EXPECT_EQ (host.numTimers(), timers ? 1u : 0u);
            ASSERT_TRUE (instance.activate (rate, 512));
            EXPECT_FALSE (instance.activate (rate, 512)) << "activate twice";
            auto input = noise (2, 512 * 8, 1);
            const auto out = render (instance, input, { 512 });
            EXPECT_GT (maxDifference (out.samples[0], std::vector<float> (out.samples[0].size())), 0.0f);
            host.pump (instance.get(), 50);
            instance.deactivate();
            host.pump (instance.get(), 20);
        }
        EXPECT_EQ (host.numTimers(), 0u) << "the timer outlived the instance";
        EXPECT_EQ (host.misplacedCalls(), "");
    }
}

// Twenty instances made, given a state and destroyed, one after another: no thread of the
// plug-in's survives, and the host hears nothing after destroy.
TEST_F (ClapLifecycleTest, RepeatedCreateRestoreDestroyLeavesNothingBehind)
{
    std::vector<char> state;
    {
        Host host;
        Instance instance (*module, host);
        ASSERT_TRUE (instance.isValid());
        EventList events;
        events.addValue (param (instance, "Out Gain"), 0, -6.0);
        instance.flush (events);
        state = instance.saveState();
        ASSERT_FALSE (state.empty());
    }

    const int threadsBefore = countThreads();
    for (const bool timers : { true, false })
    {
        std::vector<std::unique_ptr<Host>> hosts; // kept, to see calls that come late
        for (int i = 0; i < 20; ++i)
        {
            hosts.push_back (std::make_unique<Host> (timers));
            Instance instance (*module, *hosts.back());
            ASSERT_TRUE (instance.isValid());
            ASSERT_TRUE (instance.loadState (state));
            ASSERT_TRUE (instance.activate (rate, 256));
            auto input = noise (2, 1024, (unsigned) i);
            render (instance, input, { 256 });
            hosts.back()->pump (instance.get(), 5);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        for (auto& host : hosts)
            EXPECT_EQ (host->misplacedCalls(), "");
    }
    EXPECT_EQ (countThreads(), threadsBefore);
}

// Calls on a thread CLAP doesn't allow for them are refused, not served: main-thread calls from
// another thread, process from a thread the host doesn't call an audio thread.
TEST_F (ClapLifecycleTest, CallsOnTheWrongThreadAreRefused)
{
    Host host;
    Instance instance (*module, host);
    ASSERT_TRUE (instance.isValid());
    bool activated = true, saved = true;
    std::thread other ([&]
    {
        activated = instance.get()->activate (instance.get(), rate, 1, 512);
        saved = ! instance.saveState().empty();
    });
    other.join();
    EXPECT_FALSE (activated);
    EXPECT_FALSE (saved);

    // process from the main thread.
    ASSERT_TRUE (instance.activate (rate, 64));
    Audio audio (2, 64);
    clap_audio_buffer buffers[2] {};
    auto channels = audio.at (0);
    buffers[0].data32 = buffers[1].data32 = channels.data();
    buffers[0].channel_count = buffers[1].channel_count = 2;
    clap_process data {};
    data.frames_count = 64;
    data.audio_inputs = &buffers[0];
    data.audio_outputs = &buffers[1];
    data.audio_inputs_count = data.audio_outputs_count = 1;
    EXPECT_EQ (instance.get()->process (instance.get(), &data), CLAP_PROCESS_ERROR);
}
} // namespace
} // namespace vktest::clap

namespace vktest::clap
{
namespace
{
// Smart Resynth switched while audio runs: the audio thread asks for a main-thread callback,
// which asks the host to restart; the deactivation tells the host the new latency, and the
// activation reports it. Every call on its thread.
TEST_F (ClapLifecycleTest, LatencyChangeIsAnnouncedOnTheMainThread)
{
    for (const bool timers : { true, false })
    {
        SCOPED_TRACE (timers ? "host timers" : "private message thread");
        Host host (timers);
        Instance instance (*module, host);
        ASSERT_TRUE (instance.activate (rate, 512));
        const uint32_t before = instance.latency();
        auto input = noise (2, 512, 2);
        auto out = input;
        EventList events;
        events.addValue (param (instance, "Smart Resynth"), 100, 1.0);
        instance.process (input.at (0), out.at (0), 512, &events);
        EXPECT_FALSE (host.wasCalled ("latency.changed")) << "told while active";
        host.pump (instance.get(), 20);
        ASSERT_TRUE (host.wasCalled ("request_restart"));

        instance.deactivate();
        EXPECT_TRUE (host.wasCalled ("latency.changed"));
        ASSERT_TRUE (instance.activate (rate, 512));
        EXPECT_GT (instance.latency(), before);
        instance.destroy();
        EXPECT_EQ (host.misplacedCalls(), "");
    }
}
} // namespace
} // namespace vktest::clap
