// The audio thread must not allocate or lock, from the first block after prepareToPlay on.
// This executable replaces the global allocation functions and pthread_mutex_lock with counting
// versions, switched on only around the measured calls.

#include "plugin/PluginProcessor.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <random>

using namespace vk;

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;
} // namespace

extern "C" void* malloc (size_t n)
{
    if (counting)
        ++allocations;
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t n, size_t m)
{
    if (counting)
        ++allocations;
    return __libc_calloc (n, m);
}
extern "C" void* realloc (void* p, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, n);
}
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = (Fn) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (counting)
        ++locks;
    return real (m);
}

namespace
{
struct Counts
{
    long allocations = 0, locks = 0;
};

class RealtimeSafetyTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    static void setParam (VornKetraAudioProcessor& p, const char* id, float value) { vktest::setParam (p, id, value); }
    static void setLayout (VornKetraAudioProcessor& p, int channels) { ASSERT_TRUE (vktest::setLayout (p, channels)); }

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
            allocations = locks = 0;
            counting = true;
            if (bypassed)
                p.processBlockBypassed (view, midi);
            else
                p.processBlock (view, midi);
            counting = false;
            c.allocations += allocations;
            c.locks += locks;
        }
        return c;
    }
};
} // namespace

// From the first block after prepareToPlay, with and without the display analysis (which an
// open editor turns on), whatever the settings.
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

    for (float mode : { 0.0f, 1.0f })
        for (bool display : { false, true })
            for (int channels : { 1, 2 })
                for (const auto& s : settings)
                {
                    SCOPED_TRACE (testing::Message() << channels << " ch, display " << display << ", threshold "
                                                     << s.threshold << ", mix " << s.mix << ", smart " << s.smart
                                                     << ", wetFreq " << s.wetFreq << ", separationMode " << mode);
                    VornKetraAudioProcessor p;
                    setLayout (p, channels);
                    setParam (p, "separationMode", mode);
                    setParam (p, "threshold", s.threshold);
                    setParam (p, "harmoKetraMix", s.mix);
                    setParam (p, "smartResynth", s.smart);
                    setParam (p, "wetFreq", s.wetFreq);
                    setParam (p, "wetGain", s.wetGain);
                    setParam (p, "outGain", s.outGain);
                    p.setDisplayActive (display);
                    p.prepareToPlay (44100, 512);

                    juce::AudioBuffer<float> buffer (channels, 512);
                    std::mt19937 rng (1);
                    const auto c = process (p, buffer, 240, 512, rng);
                    EXPECT_EQ (c.allocations, 0);
                    EXPECT_EQ (c.locks, 0);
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
        auto add = [&total] (Counts c)
        {
            total.allocations += c.allocations;
            total.locks += c.locks;
        };
        add (process (p, buffer, 4, 512, rng));
        setParam (p, "smartResynth", 1.0f);
        add (process (p, buffer, 40, 512, rng));
        EXPECT_EQ (total.allocations, 0) << "first switch to soft masks";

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
            add (process (p, buffer, 10, len (rng), rng, round % 5 >= 3));
        }
        EXPECT_EQ (total.allocations, 0);
        EXPECT_EQ (total.locks, 0);
    }
}
