// The host's bypass switch: the input comes out delayed by exactly the reported latency, and
// switching in and out fades instead of jumping.

#include "plugin/PluginProcessor.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;

class BypassTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Runs the buffer through in blocks of blockSize; each block bypassed or not as asked.
    template <typename IsBypassed>
    static void run (VornKetraAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blockSize, IsBypassed isBypassed)
    {
        juce::MidiBuffer midi;
        for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
        {
            const int n = std::min (blockSize, buffer.getNumSamples() - pos);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, n);
            if (isBypassed (pos))
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
        }
    }

    static juce::AudioBuffer<float> sine (int channels, int length, float hz, float amplitude)
    {
        juce::AudioBuffer<float> b (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                b.setSample (c, i, amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate + c));
        return b;
    }
};
} // namespace

// Bypassed from the start, in both separation modes, both mask modes and at odd block sizes:
// the output is the input moved later by the reported latency, bit for bit; an impulse lands on
// that sample.
TEST_F (BypassTest, OutputIsTheInputAtTheReportedLatency)
{
    for (bool refined : { false, true })
    for (bool smart : { false, true })
        for (int block : { 512, 333 })
        {
            SCOPED_TRACE (testing::Message() << (refined ? "Refined, " : "Classic, ") << (smart ? "soft" : "hard")
                                             << " masks, blocks of " << block);
            VornKetraAudioProcessor p;
            vktest::setParam (p, "separationMode", refined ? 1.0f : 0.0f);
            vktest::setParam (p, "smartResynth", smart ? 1.0f : 0.0f);
            vktest::setParam (p, "harmoKetraMix", 60.0f);
            vktest::setParam (p, "outGain", -6.0f);
            p.prepareToPlay (rate, block);
            const int latency = p.getLatencySamples();
            EXPECT_EQ (latency, 2047 + (refined ? 2048 : 0) + (smart ? 1536 : 0));

            auto in = vktest::uniformNoise (2, 20000, 3);
            in.setSample (0, 100, 1.0f);
            in.setSample (1, 100, -1.0f);
            auto buf = in;
            run (p, buf, block, [] (int) { return true; });
            int mismatches = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buf.getNumSamples(); ++i)
                    mismatches += buf.getSample (c, i) != (i >= latency ? in.getSample (c, i - latency) : 0.0f) ? 1 : 0;
            EXPECT_EQ (mismatches, 0);
        }
}

// A mask mode switch while bypassed moves the delay with the reported latency.
TEST_F (BypassTest, FollowsALatencyChangeWhileBypassed)
{
    VornKetraAudioProcessor p;
    p.prepareToPlay (rate, 512);
    auto in = vktest::uniformNoise (2, 44100, 5);
    auto buf = in;
    juce::AudioBuffer<float> first (buf.getArrayOfWritePointers(), 2, 0, 8192);
    run (p, first, 512, [] (int) { return true; });
    vktest::setParam (p, "smartResynth", 1.0f);
    juce::AudioBuffer<float> rest (buf.getArrayOfWritePointers(), 2, 8192, buf.getNumSamples() - 8192);
    run (p, rest, 512, [] (int) { return true; });
    // The message thread's 10 ms timer reports the change; a loaded machine may take longer.
    for (int tries = 0; tries < 100 && p.getLatencySamples() != 2047 + 2048 + 1536; ++tries)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    const int latency = p.getLatencySamples();
    ASSERT_EQ (latency, 2047 + 2048 + 1536); // Refined, the default, with soft masks
    for (int c = 0; c < 2; ++c)
        for (int i = 8192 + latency; i < buf.getNumSamples(); ++i)
            ASSERT_EQ (buf.getSample (c, i), in.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
}

// Switching on and off mid-stream, on a sine and with the processing far from neutral: no
// sample steps further than the sine itself does, the fade takes 10 to 20 ms, and outside the
// fades the output is exactly the processed or the bypassed one. The part outputs fade to
// silence and back.
TEST_F (BypassTest, SwitchingFadesWithoutAJump)
{
    const float hz = 440.0f, amplitude = 0.5f;
    const float ownStep = amplitude * 2.0f * (float) std::sin (M_PI * hz / rate);
    const int length = 44100, onAt = 16384, offAt = 16384 + 8192;

    for (int block : { 64, 512 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        auto render = [&] (auto isBypassed)
        {
            VornKetraAudioProcessor p;
            EXPECT_TRUE (vktest::setLayout (p, 2, true));
            vktest::setParam (p, "outGain", -9.0f);
            vktest::setParam (p, "wetFreq", 300.0f);
            vktest::setParam (p, "harmoKetraMix", -40.0f);
            p.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buf (6, length);
            buf.clear();
            const auto in = sine (2, length, hz, amplitude);
            for (int c = 0; c < 2; ++c)
                buf.copyFrom (c, 0, in, c, 0, length);
            run (p, buf, block, isBypassed);
            return buf;
        };
        const auto switched = render ([&] (int pos) { return pos >= onAt && pos < offAt; });
        const auto processed = render ([] (int) { return false; });
        const auto in = sine (2, length, hz, amplitude);
        const int latency = 2047 + 2048; // Refined, the default

        for (int c = 0; c < 2; ++c)
        {
            float step = 0.0f;
            int firstFaded = -1, lastFading = -1, partsLeft = 0;
            // From when the start of the stream has passed the latency.
            for (int i = 8192; i < length; ++i)
            {
                step = std::max (step, std::abs (switched.getSample (c, i) - switched.getSample (c, i - 1)));
                const bool bypassedHere = i >= onAt && i < offAt;
                const float bypassedOut = in.getSample (c, i - latency);
                const float expected = bypassedHere ? bypassedOut : processed.getSample (c, i);
                if (switched.getSample (c, i) != expected)
                {
                    firstFaded = firstFaded < 0 ? i : firstFaded;
                    lastFading = i;
                }
                if (bypassedHere && i >= onAt + 1000)
                    partsLeft += switched.getSample (2 + c, i) != 0.0f || switched.getSample (4 + c, i) != 0.0f ? 1 : 0;
            }
            EXPECT_LE (step, ownStep * 1.01f) << "channel " << c << ", the sine's own step " << ownStep;
            EXPECT_EQ (firstFaded, onAt);
            // Each fade lasts 10 to 20 ms, and only the two fades differ from the references.
            EXPECT_GE (lastFading, offAt + (int) (0.010 * rate));
            EXPECT_LE (lastFading, offAt + (int) (0.020 * rate));
            EXPECT_EQ (partsLeft, 0) << "the part outputs are silent while bypassed";
            for (int i = onAt + (int) (0.020 * rate); i < offAt; ++i)
                ASSERT_EQ (switched.getSample (c, i), in.getSample (c, i - latency)) << "channel " << c << ", sample " << i;
        }
    }
}
