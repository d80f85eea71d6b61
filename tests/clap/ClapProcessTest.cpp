// Audio through the CLAP module: the latency it reports, parameter events at their sample,
// flush, the part outputs, odd input and a mono port, and what process costs the audio thread.

#include "tests/clap/ClapTestSupport.h"
#include "tests/common/CountingAllocator.h"
#include "tests/common/InverseTransformCounter.h"

#include <atomic>
#include <cmath>

namespace vktest::clap
{
namespace
{
using ClapProcessTest = ClapTest;

// Sets one parameter by display name through flush at time 0, with no audio block.
void set (Instance& instance, const std::string& name, double value)
{
    EventList events;
    events.addValue (param (instance, name), 0, value);
    instance.flush (events);
}

// An impulse comes out at the latency the plug-in reports, whatever the host's block sizes.
TEST_F (ClapProcessTest, ImpulseComesOutAtTheReportedLatency)
{
    // One case: whether Smart Resynth is on, and the Separation Mode label and value for traces.
    struct Case
    {
        bool smartResynth;
        const char* mode;
        double modeValue;
    };
    // Smart Resynth off and on in each mode; latencies[0..3] follow this order, so the checks at
    // the end compare indices 1 with 0 and 3 with 2.
    const Case cases[] = { { false, "Refined", 1.0 }, { true, "Refined", 1.0 }, { false, "Classic", 0.0 }, { true, "Classic", 0.0 } };
    std::mt19937 rng (7);
    // Fixed seed 7 makes the 64 random block sizes repeat from run to run; each lies from 1 up to
    // 4096, the most frames the instance is activated for.
    std::uniform_int_distribution<uint32_t> blockSize (1, 4096);
    std::vector<uint32_t> latencies;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.mode << (c.smartResynth ? ", Smart Resynth" : ""));
        Host host;
        Instance instance (*module, host);
        set (instance, "Smart Resynth", c.smartResynth ? 1.0 : 0.0);
        set (instance, "Separation Mode", c.modeValue);
        ASSERT_TRUE (instance.activate (rate, 4096));
        const uint32_t latency = instance.latency();
        latencies.push_back (latency);

        // The click is sample 0 of each channel, so the output peak must sit exactly at the
        // reported latency; three maximum blocks are added after it.
        Audio click (2, latency + 3 * 4096);
        click.samples[0][0] = click.samples[1][0] = 1.0f;
        std::vector<uint32_t> sizes (64);
        for (auto& s : sizes)
            s = blockSize (rng);
        const auto out = render (instance, click, sizes);
        for (const auto& channel : out.samples)
        {
            const auto peak = std::max_element (channel.begin(), channel.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ ((uint32_t) (peak - channel.begin()), latency);
            EXPECT_GT (std::abs (*peak), 0.5f);
        }
    }
    // Smart Resynth adds delay in each mode.
    EXPECT_GT (latencies[1], latencies[0]);
    EXPECT_GT (latencies[3], latencies[2]);
}

// A parameter event at sample 300 of a block acts from sample 300: as if the block had been
// cut there, and not before.
TEST_F (ClapProcessTest, ParameterEventsTakeEffectAtTheirSample)
{
    // The event comes after the latency, once the output carries the input.
    constexpr size_t eventBlock = 12;
    const auto input = noise (2, 20 * 512, 3);
    // Runs 20 blocks of 512 once; eventAt of -1 sends no event, and split processes the event
    // block as two calls with the event at time 0 of the second.
    const auto run = [&] (int eventAt, bool split)
    {
        Host host;
        Instance instance (*module, host);
        EXPECT_TRUE (instance.activate (rate, 512));
        Audio in = input, out = input;
        const clap_id gain = param (instance, "Out Gain");
        for (size_t pos = 0; pos < input.samples[0].size(); pos += 512)
        {
            EventList events;
            // Only block 12 carries the event, so it lands at sample 12 * 512 + 300 = 6444.
            const bool atEvent = pos == eventBlock * 512 && eventAt >= 0;
            if (atEvent && split)
            {
                instance.process (in.at (pos), out.at (pos), (uint32_t) eventAt);
                events.addValue (gain, 0, -12.0);
                instance.process (in.at (pos + (size_t) eventAt), out.at (pos + (size_t) eventAt), 512 - (uint32_t) eventAt, &events);
                continue;
            }
            if (atEvent)
                events.addValue (gain, (uint32_t) eventAt, -12.0);
            instance.process (in.at (pos), out.at (pos), 512, &events);
        }
        return out;
    };

    const auto unchanged = run (-1, false);
    const auto inBlock = run (300, false);
    const auto cut = run (300, true);
    // at is that same sample, 6444, where the output must first start to differ.
    const size_t at = eventBlock * 512 + 300;
    for (int c = 0; c < 2; ++c)
    {
        const auto& a = inBlock.samples[(size_t) c];
        const auto& u = unchanged.samples[(size_t) c];
        EXPECT_LT (maxDifference (a, cut.samples[(size_t) c]), 1e-6f);
        // Every sample before the event must be bit for bit the same as in the run with no event.
        EXPECT_EQ (std::vector<float> (a.begin(), a.begin() + (long) at), std::vector<float> (u.begin(), u.begin() + (long) at));
        float after = 0.0f;
        // Within 64 samples of the event, some output sample must differ by more than 1e-3.
        for (size_t i = at; i < at + 64; ++i)
            after = std::max (after, std::abs (a[i] - u[i]));
        EXPECT_GT (after, 1e-3f) << "the change began late";
    }
}

// flush sets parameters with no audio running, before activation or between blocks, and the
// next audio has them.
TEST_F (ClapProcessTest, FlushTakesEffectWithoutAudio)
{
    const auto input = noise (2, 16 * 256, 4);
    Host host;
    // Both instances share one host: flushed receives its values by flush before and after
    // activation, while evented receives the same values as events in its first block.
    Instance flushed (*module, host), evented (*module, host);
    const clap_id gain = param (flushed, "Out Gain"), mix = param (flushed, "Harmo Ketra Mix");

    EventList before;
    before.addValue (mix, 0, 40.0);
    flushed.flush (before);
    EXPECT_DOUBLE_EQ (flushed.value (mix), 40.0);
    ASSERT_TRUE (flushed.activate (rate, 256));
    EventList between;
    between.addValue (gain, 0, -7.5);
    flushed.flush (between);
    EXPECT_DOUBLE_EQ (flushed.value (gain), -7.5);
    const auto a = render (flushed, input, { 256 });

    ASSERT_TRUE (evented.activate (rate, 256));
    EventList both;
    both.addValue (mix, 0, 40.0);
    both.addValue (gain, 0, -7.5);
    Audio in = input, b = input;
    // Only the first block carries the events, at time 0; the other 15 blocks carry none.
    evented.process (in.at (0), b.at (0), 256, &both);
    for (size_t pos = 256; pos < input.samples[0].size(); pos += 256)
        evented.process (in.at (pos), b.at (pos), 256);

    for (int c = 0; c < 2; ++c)
        EXPECT_LT (maxDifference (a.samples[(size_t) c], b.samples[(size_t) c]), 1e-6f);
}

// The part outputs add up to the main output, don't change it, and cost nothing when the host
// gives them no buffers.
TEST_F (ClapProcessTest, PartOutputsAddUpAndCostNothingUnconnected)
{
    const uint32_t block = 512;
    const size_t length = 24 * block;
    const auto input = noise (2, length, 5);
    Audio mainOnly = input, main = input, harmonic (2, length), ketra (2, length);
    // transforms[0] holds the count from the run without part buffers, transforms[1] the count
    // from the run with them; the counter is reset before each run.
    long transforms[2] {};
    for (const bool parts : { false, true })
    {
        Host host;
        Instance instance (*module, host);
        ASSERT_TRUE (instance.activate (rate, block));
        Audio in = input;
        // Both runs process the same input, one into mainOnly and one into main, so their main
        // outputs can be compared.
        auto& out = parts ? main : mainOnly;
        inverseTransforms = 0;
        for (size_t pos = 0; pos < length; pos += block)
        {
            auto h = harmonic.at (pos), k = ketra.at (pos);
            instance.process (in.at (pos), out.at (pos), block, nullptr, parts ? h.data() : nullptr, parts ? k.data() : nullptr);
        }
        transforms[parts] = inverseTransforms;
    }

    EXPECT_GT (transforms[0], 0);
    // With the parts given buffers, the run must take exactly three times the inverse transforms
    // of the run without them.
    EXPECT_EQ (transforms[1], 3 * transforms[0]);
    float level = 0.0f, sumError = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        // Connecting the parts must leave the main output unchanged within 1e-6.
        EXPECT_LT (maxDifference (main.samples[(size_t) c], mainOnly.samples[(size_t) c]), 1e-6f);
        for (size_t i = 0; i < length; ++i)
        {
            // Harmonic plus ketra must rebuild the main output within 1e-5 at every sample.
            const float sum = harmonic.samples[(size_t) c][i] + ketra.samples[(size_t) c][i];
            sumError = std::max (sumError, std::abs (sum - main.samples[(size_t) c][i]));
            level = std::max (level, std::abs (main.samples[(size_t) c][i]));
        }
    }
    EXPECT_GT (level, 0.05f);
    EXPECT_LT (sumError, 1e-5f);
}

// Non-finite input doesn't poison the stream; a mono port gets the mono path: each channel is
// processed on its own, so it equals the left channel of a stereo run.
TEST_F (ClapProcessTest, NanInputAndMonoPort)
{
    const uint32_t block = 256;
    const size_t length = 40 * block;
    {
        Host host;
        Instance instance (*module, host);
        ASSERT_TRUE (instance.activate (rate, block));
        auto input = noise (2, length, 6);
        // Every third sample of block 5 becomes NaN on the left channel and infinity on the right.
        for (size_t i = 5 * block; i < 6 * block; i += 3)
        {
            input.samples[0][i] = std::numeric_limits<float>::quiet_NaN();
            input.samples[1][i] = std::numeric_limits<float>::infinity();
        }
        const auto out = render (instance, input, { block });
        float tail = 0.0f;
        for (const auto& channel : out.samples)
        {
            for (float s : channel)
                ASSERT_TRUE (std::isfinite (s));
            // The last four blocks must carry signal above 0.01, showing the stream recovered
            // after the bad block.
            for (size_t i = length - 4 * block; i < length; ++i)
                tail = std::max (tail, std::abs (channel[i]));
        }
        EXPECT_GT (tail, 0.01f) << "the stream stayed silent after the bad block";
    }

    const auto stereo = noise (2, length, 8);
    Audio mono (1, length);
    // The mono input is the left channel of the stereo noise, so a mono port must give the stereo
    // run's left output.
    mono.samples[0] = stereo.samples[0];
    Host host;
    Instance a (*module, host), b (*module, host);
    set (a, "Harmo Ketra Mix", -50.0);
    set (b, "Harmo Ketra Mix", -50.0);
    ASSERT_TRUE (a.activate (rate, block));
    ASSERT_TRUE (b.activate (rate, block));
    const auto monoOut = render (a, mono, { block });
    const auto stereoOut = render (b, stereo, { block });
    EXPECT_LT (maxDifference (monoOut.samples[0], stereoOut.samples[0]), 1e-6f);
    // The mono output must also differ from its input, so a plain pass-through cannot satisfy the
    // equality above.
    EXPECT_GT (maxDifference (monoOut.samples[0], mono.samples[0]), 0.01f) << "the mono port was not processed";
}

// Inside process the plug-in neither allocates nor locks: at small and large blocks, in both
// modes, with the parts on and off, while Smart Resynth switches (which changes the latency and
// asks the host for a main-thread callback) and the host's bypass fades.
TEST_F (ClapProcessTest, ProcessNeitherAllocatesNorLocks)
{
    struct Case
    {
        uint32_t block;
        double mode;
        bool parts;
    };
    // Block sizes 64, 512 and 4096 across both modes, with the parts connected in two of the four
    // cases.
    const Case cases[] = { { 64, 1.0, false }, { 512, 0.0, true }, { 4096, 1.0, true }, { 512, 1.0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.block << (c.mode > 0.5 ? " Refined" : " Classic") << (c.parts ? " parts" : ""));
        Host host;
        Instance instance (*module, host);
        set (instance, "Separation Mode", c.mode);
        ASSERT_TRUE (instance.activate (rate, c.block));
        const clap_id smart = param (instance, "Smart Resynth"), bypass = param (instance, "Bypass"),
                      mix = param (instance, "Harmo Ketra Mix");
        const size_t blocks = 40;
        auto input = noise (2, blocks * c.block, 9);
        Audio out = input, harmonic (2, blocks * c.block), ketra (2, blocks * c.block);
        std::vector<EventList> events (blocks);
        for (size_t b = 0; b < blocks; ++b)
        {
            // Smart Resynth changes halfway through blocks 3, 11, 19, 27 and 35, going to 1, 0, 1,
            // 0 and 1.
            if (b % 8 == 3)
                events[b].addValue (smart, c.block / 2, (double) ((b / 8) % 2 == 0));
            // Bypass changes at the start of blocks 5, 15, 25 and 35, going to 1, 0, 1 and 0.
            if (b % 10 == 5)
                events[b].addValue (bypass, 0, (double) ((b / 10) % 2 == 0));
            // Every block moves the mix at its last sample, from -50 up to -11, so each block
            // carries at least one event.
            events[b].addValue (mix, c.block - 1, -50.0 + (double) b);
        }
        long allocations = 0, locks = 0;
        std::string what;
        for (size_t b = 0; b < blocks; ++b)
        {
            const size_t pos = b * c.block;
            auto in = input.at (pos), o = out.at (pos), h = harmonic.at (pos), k = ketra.at (pos);
            // Only the process call lies inside the scope; building buffers and pumping the host
            // fall outside it.
            AllocationScope scope;
            instance.process (in, o, c.block, &events[b], c.parts ? h.data() : nullptr, c.parts ? k.data() : nullptr);
            scope.stop();
            // Blocks 0 and 1 are not counted; from block 2 on, any allocation or lock fails the
            // case.
            if (b >= 2)
            {
                allocations += scope.allocatorCalls();
                locks += scope.locks();
                // Keeps the description of the first counted block that allocated, for the failure
                // message.
                if (scope.allocatorCalls() > 0 && what.empty())
                    what = scope.describe();
            }
            // At blocks 4, 12, 20, 28 and 36, one block after each Smart Resynth change, the host
            // runs its pending main-thread work.
            if (b % 8 == 4)
                host.pump (instance.get(), 2);
        }
        EXPECT_EQ (allocations, 0) << what;
        EXPECT_EQ (locks, 0);
    }
}
} // namespace
} // namespace vktest::clap
