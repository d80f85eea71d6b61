// Threaded checks, meant to run under ThreadSanitizer too (scripts/run-sanitizers.sh): the audio
// thread hands display spectra over while an editor-like timer takes them, and two instances
// process on two threads at once (they share the tracker's identity counter).

#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace vk;

namespace
{
void processNoise (VornKetraAudioProcessor& p, int blocks, unsigned seed)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.5f, 0.5f);
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, u (rng));
        p.processBlock (buffer, midi);
    }
}
} // namespace

// A reader hammering the hand-off with no pause while audio runs: the audio side is
// wait-free, and every set read is whole.
TEST (Threading, DisplayHandOffWhileAudioRuns)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 512);
    p.setDisplayActive (true);

    std::atomic<bool> done { false };
    int taken = 0;
    std::thread reader ([&]
    {
        std::vector<float> ketra, harmonic, output;
        while (! done.load())
        {
            if (p.getBuffers (&ketra, &harmonic, &output))
            {
                ++taken;
                EXPECT_EQ (ketra.size(), harmonic.size());
                EXPECT_EQ (ketra.size(), output.size());
            }
        }
    });

    processNoise (p, 400, 1);
    done = true;
    reader.join();
    EXPECT_GT (taken, 0);
}

TEST (Threading, TwoInstancesOnTwoThreads)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VornKetraAudioProcessor a, b;
    a.prepareToPlay (44100, 512);
    b.prepareToPlay (48000, 512);
    a.setDisplayActive (true);
    b.setDisplayActive (true);

    std::thread ta ([&] { processNoise (a, 300, 2); });
    std::thread tb ([&] { processNoise (b, 300, 3); });
    ta.join();
    tb.join();

    std::vector<float> ketra, harmonic, output;
    EXPECT_TRUE (a.getBuffers (&ketra, &harmonic, &output));
    EXPECT_TRUE (b.getBuffers (&ketra, &harmonic, &output));
}
