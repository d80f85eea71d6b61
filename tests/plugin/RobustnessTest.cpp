// What hosts and damaged sources throw at the plug-in: every sample rate and changes between
// them, mono/stereo changes, hostile input, and ten minutes of random automation. Pass means no
// crash, finite and bounded output, and output aligned to the reported latency.

#include "dsp/SpectrumMath.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/PassThroughReference.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vk;

namespace
{
class RobustnessTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    static void setParam (VornKetraAudioProcessor& p, const char* id, float value) { vktest::setParam (p, id, value); }
    static void setLayout (VornKetraAudioProcessor& p, int channels) { ASSERT_TRUE (vktest::setLayout (p, channels)); }
    static void run (VornKetraAudioProcessor& p, juce::AudioBuffer<float>& b, const std::vector<int>& blocks) { vktest::runBlocks (p, b, blocks); }
    static juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.25f)
    {
        return vktest::uniformNoise (channels, length, seed, amplitude);
    }

    // Largest deviation from the untouched path (mix 0) from sample `from` on.
    static float deviation (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, double rate,
                            int latency, float wetFreq, int from = 0, SeparationMode mode = SeparationMode::refined)
    {
        const int fftSize = SpectrumMath::nearestPowerOfTwo ((int) (rate / 23.0));
        float worst = 0.0f;
        for (int c = 0; c < in.getNumChannels(); ++c)
        {
            std::vector<float> x (in.getReadPointer (c), in.getReadPointer (c) + in.getNumSamples());
            const auto e = vktest::passThrough (x, (float) rate, fftSize, latency, wetFreq, mode);
            for (int i = from; i < in.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.getSample (c, i) - e[(size_t) i]));
        }
        return worst;
    }

    static bool allFiniteAndBounded (const juce::AudioBuffer<float>& b, float bound)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > bound)
                    return false;
        return true;
    }
};
} // namespace

// One instance through every rate, in an order that goes up and down, with odd block sizes.
TEST_F (RobustnessTest, EverySampleRateAndChangesBetweenThem)
{
    // Refined adds a look-ahead of four hops (a frame) to the frame engine's delay.
    for (float mode : { 0.0f, 1.0f })
    {
        VornKetraAudioProcessor p;
        vktest::setParam (p, "separationMode", mode);
        const double rates[] = { 44100, 22050, 192000, 32000, 96000, 48000, 176400, 88200, 44100 };
        unsigned seed = 1;
        for (double rate : rates)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, separationMode " << mode);
            p.prepareToPlay (rate, 1000);
            const int fftSize = SpectrumMath::nearestPowerOfTwo ((int) (rate / 23.0));
            ASSERT_EQ (p.getLatencySamples(), fftSize - 1 + (mode > 0.5f ? fftSize : 0));
            auto in = noise (2, (int) rate, seed++);
            auto out = in;
            run (p, out, { 1, 997, 1000, 61, 512 });
            EXPECT_LT (deviation (in, out, rate, p.getLatencySamples(), 20.0f, 0,
                                  mode > 0.5f ? SeparationMode::refined : SeparationMode::classic),
                       2e-4f);
        }
    }
}

TEST_F (RobustnessTest, MonoStereoChanges)
{
    VornKetraAudioProcessor p;
    for (int channels : { 2, 1, 2, 1 })
    {
        SCOPED_TRACE (channels);
        setLayout (p, channels);
        p.prepareToPlay (48000, 512);
        auto in = noise (channels, 48000, (unsigned) channels + 7);
        auto out = in;
        run (p, out, { 512, 300, 7 });
        EXPECT_LT (deviation (in, out, 48000, p.getLatencySamples(), 20.0f), 2e-4f);
    }
}

TEST_F (RobustnessTest, HostileInputs)
{
    struct Case
    {
        const char* name;
        float (*sample) (int);
    };
    const Case cases[] = {
        { "silence", [] (int) { return 0.0f; } },
        { "denormals", [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1e-40f; } },
        { "full-scale square", [] (int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
        { "NaN every 1000", [] (int i) { return i % 1000 == 0 ? std::nanf ("") : 0.1f * std::sin (0.05f * (float) i); } },
        { "infinities", [] (int i) { return i % 777 == 0 ? (i % 2 ? INFINITY : -INFINITY) : 0.1f; } },
    };
    for (const auto& c : cases)
        for (bool smart : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (smart ? ", soft masks" : ", hard masks"));
            VornKetraAudioProcessor p;
            setParam (p, "smartResynth", smart ? 1.0f : 0.0f);
            setParam (p, "threshold", -120.0f);
            setParam (p, "harmoKetraMix", 60.0f);
            p.prepareToPlay (44100, 512);
            juce::AudioBuffer<float> buf (2, 44100 * 2);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buf.getNumSamples(); ++i)
                    buf.setSample (ch, i, c.sample (i));
            run (p, buf, { 512 });
            EXPECT_TRUE (allFiniteAndBounded (buf, 8.0f));
        }
}

// Ten minutes of stereo audio under random automation of all six parameters and random block
// sizes; afterwards, at the untouched settings, the output lines up with the input again.
TEST_F (RobustnessTest, TenMinutesOfRandomAutomation)
{
    const unsigned seed = 77;
    std::mt19937 rng (seed);
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 2048);

    const int chunk = 44100;
    std::uniform_int_distribution<int> blockLength (1, 2048);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const char* ids[] = { "threshold", "harmoKetraMix", "outGain", "smartResynth", "wetFreq", "wetGain" };

    juce::MidiBuffer midi;
    for (int second = 0; second < 600; ++second)
    {
        auto buf = noise (2, chunk, seed + (unsigned) second, 0.5f);
        for (int pos = 0; pos < chunk;)
        {
            if (unit (rng) < 0.3f)
            {
                auto* param = p.parameters.getParameter (ids[rng() % 6]);
                param->setValueNotifyingHost (unit (rng));
            }
            const int n = std::min (chunk - pos, blockLength (rng));
            juce::AudioBuffer<float> view (buf.getArrayOfWritePointers(), 2, pos, n);
            p.processBlock (view, midi);
            pos += n;
        }
        // +12 dB wet and +12 dB out on a half-scale signal stay far below this.
        ASSERT_TRUE (allFiniteAndBounded (buf, 32.0f)) << "second " << second << ", seed " << seed;
    }

    setParam (p, "harmoKetraMix", 0.0f);
    setParam (p, "smartResynth", 0.0f);
    setParam (p, "wetFreq", 20.0f);
    setParam (p, "wetGain", 0.0f);
    setParam (p, "outGain", 0.0f);
    auto settle = noise (2, chunk * 2, 1);
    run (p, settle, { 512 });
    // The host hears of a latency change from the message thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    auto in = noise (2, chunk * 2, 2);
    auto out = in;
    run (p, out, { 512 });
    // The frames and crossover that straddle the settle/measure boundary see the other noise,
    // so compare from one frame (plus the all-pass tail) after the latency.
    EXPECT_LT (deviation (in, out, 44100, p.getLatencySamples(), 20.0f, p.getLatencySamples() + 8192), 2e-4f);
}
