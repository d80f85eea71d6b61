// The audio thread must not allocate or lock, from the first block after prepareToPlay on.
// This executable links the counting allocator (tests/common/CountingAllocator), which sees
// every allocator entry and the blocking lock calls, counted only around the measured calls.

#include "plugin/PluginProcessor.h"
#include "tests/common/CountingAllocator.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>

using namespace vk;

namespace
{
struct Counts
{
    long allocatorCalls = 0, locks = 0;
    std::string firstOffence; // which entries the first offending block called

    void add (const Counts& other)
    {
        allocatorCalls += other.allocatorCalls;
        locks += other.locks;
        if (firstOffence.empty())
            firstOffence = other.firstOffence;
    }
};

class RealtimeSafetyTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    static void setParam (VornKetraAudioProcessor& p, const char* id, float value) { vktest::setParam (p, id, value); }

    // Processes blocks of noise, bypassed or not; counts what the processing calls did.
    static Counts process (VornKetraAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blocks, int blockSize,
                           std::mt19937& rng, bool bypassed = false)
    {
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        juce::MidiBuffer midi;
        Counts c;
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, u (rng));
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), blockSize);
            vktest::AllocationScope scope;
            if (bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
            scope.stop();

            c.allocatorCalls += scope.allocatorCalls();
            c.locks += scope.locks();
            if (c.firstOffence.empty() && scope.allocatorCalls() + scope.locks() > 0)
                c.firstOffence = "block " + std::to_string (b) + ": " + scope.describe();
        }
        return c;
    }
};
} // namespace

// From the first block after prepareToPlay, with and without the display analysis (which an
// open editor turns on) and the part outputs, at small, usual and large host blocks, whatever
// the settings.
TEST_F (RealtimeSafetyTest, NoAllocationOrLockFromTheFirstBlock)
{
    struct Setting
    {
        float threshold, mix, smart, wetFreq, wetGain, outGain;
    };
    const Setting settings[] = {
        { -100, 0, 0, 20, 0, 0 },      { -120, 100, 0, 20, 0, 0 },   { -120, -100, 1, 20, 0, 0 },
        { 0, 50, 0, 20000, 12, -12 },  { -60, -50, 1, 1000, -12, 12 }, { -80, 0, 1, 300, 6, -6 },
    };

    constexpr int samplesPerCase = 240 * 512; // 2.8 s: 240 hops of the frame engine

    for (int blockSize : { 64, 512, 4096 })
        for (bool parts : { false, true })
            for (float mode : { 0.0f, 1.0f })
                for (bool display : { false, true })
                    for (int channels : { 1, 2 })
                        for (const auto& s : settings)
                        {
                            SCOPED_TRACE (testing::Message()
                                          << "blocks of " << blockSize << ", " << channels << " ch, part outputs " << parts
                                          << ", display " << display << ", threshold " << s.threshold << ", mix " << s.mix
                                          << ", smart " << s.smart << ", wetFreq " << s.wetFreq << ", separationMode " << mode);
                            VornKetraAudioProcessor p;
                            ASSERT_TRUE (vktest::setLayout (p, channels, parts));
                            setParam (p, "separationMode", mode);
                            setParam (p, "threshold", s.threshold);
                            setParam (p, "harmoKetraMix", s.mix);
                            setParam (p, "smartResynth", s.smart);
                            setParam (p, "wetFreq", s.wetFreq);
                            setParam (p, "wetGain", s.wetGain);
                            setParam (p, "outGain", s.outGain);
                            p.setDisplayActive (display);
                            p.prepareToPlay (44100, blockSize);

                            juce::AudioBuffer<float> buffer ((parts ? 3 : 1) * channels, blockSize);
                            std::mt19937 rng (1);
                            const auto c = process (p, buffer, samplesPerCase / blockSize, blockSize, rng);
                            EXPECT_EQ (c.allocatorCalls, 0) << c.firstOffence;
                            EXPECT_EQ (c.locks, 0) << c.firstOffence;
                        }
}

// The first "Smart Resynth" switch right after prepareToPlay, then switches of it and of the
// separation mode, wet-frequency sweeps, threshold moves, the host's bypass, the display and
// the part outputs turned on and off, and blocks of random length.
TEST_F (RealtimeSafetyTest, FlipsSweepsAndOddBlocksAllocateNothing)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        VornKetraAudioProcessor p;
        ASSERT_TRUE (vktest::setLayout (p, channels, true));
        p.prepareToPlay (44100, 4096);
        juce::AudioBuffer<float> buffer (3 * channels, 4096);
        std::mt19937 rng (2);

        Counts total;
        total.add (process (p, buffer, 4, 512, rng));
        setParam (p, "smartResynth", 1.0f);
        total.add (process (p, buffer, 40, 512, rng));
        EXPECT_EQ (total.allocatorCalls, 0) << "first switch to soft masks; " << total.firstOffence;

        std::uniform_int_distribution<int> len (1, 4096);
        for (int round = 0; round < 20; ++round)
        {
            setParam (p, "smartResynth", round % 2 == 0 ? 0.0f : 1.0f);
            setParam (p, "separationMode", round % 3 == 1 ? 0.0f : 1.0f);
            setParam (p, "wetFreq", 20.0f + 997.0f * (float) round);
            setParam (p, "threshold", -120.0f + 6.0f * (float) round);
            p.setDisplayActive (round % 3 == 0);
            // As a host switches outputs, between blocks on its own thread.
            ASSERT_TRUE (vktest::setLayout (p, channels, round % 4 < 2));
            total.add (process (p, buffer, 10, len (rng), rng, round % 5 >= 3));
        }
        EXPECT_EQ (total.allocatorCalls, 0) << total.firstOffence;
        EXPECT_EQ (total.locks, 0) << total.firstOffence;
    }
}

// A host's program change on the thread that runs the audio is only noted there; the message
// thread loads the preset.
TEST_F (RealtimeSafetyTest, ProgramChangeOnTheAudioThreadAllocatesAndLocksNothing)
{
    VornKetraAudioProcessor p;
    ASSERT_TRUE (vktest::setLayout (p, 2));
    p.prepareToPlay (44100, 512);

    Counts c;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        std::mt19937 rng (4);
        process (p, buffer, 4, 512, rng);
        vktest::AllocationScope scope;
        p.setCurrentProgram (3);
        scope.stop();
        c.allocatorCalls = scope.allocatorCalls();
        c.locks = scope.locks();
        c.firstOffence = scope.describe();
        process (p, buffer, 4, 512, rng);
    });
    audio.join();
    EXPECT_EQ (c.allocatorCalls, 0) << c.firstOffence;
    EXPECT_EQ (c.locks, 0) << c.firstOffence;

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FLOAT_EQ (vktest::getParam (p, "harmoKetraMix"), -100.0f);
}
