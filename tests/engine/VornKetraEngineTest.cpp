// The engine without a host: what a fresh stream, a reset and the display flag do to the
// signal path, and the edges of its interface.

#include "engine/VornKetraEngine.h"
#include "tests/common/TestSignals.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <atomic>

using namespace vk;

namespace
{
std::atomic<long> forwardTransforms { 0 };

juce::AudioBuffer<float> render (VornKetraEngine& engine, juce::AudioBuffer<float> buffer, int blockSize)
{
    for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - pos);
        float* channels[2] = { buffer.getWritePointer (0, pos),
                               buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1), pos) };
        engine.process (channels, buffer.getNumChannels(), n);
    }
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace

// Counts the forward transforms: the display analysis is one more per frame of channel 0.
extern "C"
{
void __real_fftwf_execute_dft_r2c (const fftwf_plan plan, float* in, fftwf_complex* out);
void __wrap_fftwf_execute_dft_r2c (const fftwf_plan plan, float* in, fftwf_complex* out)
{
    ++forwardTransforms;
    __real_fftwf_execute_dft_r2c (plan, in, out);
}
}

// Every memory is cleared by reset: after a stream of loud material under soft masks and a
// moving wet band, a reset engine renders new material exactly as a freshly prepared one.
TEST (VornKetraEngine, ResetGivesTheOutputOfAFreshStream)
{
    EngineParameters settings;
    settings.threshold = -90.0f;
    settings.harmoKetraMix = 40.0f;
    settings.smartResynth = true;
    settings.wetFreq = 300.0f;
    settings.wetGain = -4.0f;

    VornKetraEngine used;
    used.setParameters (settings);
    used.prepare (44100, 512, 2);
    render (used, vktest::uniformNoise (2, 44100, 1, 0.9f), 333);
    used.reset();

    VornKetraEngine fresh;
    fresh.setParameters (settings);
    fresh.prepare (44100, 512, 2);

    const auto material = vktest::uniformNoise (2, 44100, 2);
    EXPECT_EQ (maxDifference (render (used, material, 512), render (fresh, material, 512)), 0.0f);
}

TEST (VornKetraEngine, DisplayAnalysisRunsOnlyWhileActive)
{
    VornKetraEngine engine;
    engine.prepare (44100, 512, 2);
    const auto material = vktest::uniformNoise (2, 512 * 64, 3);
    const long frames = 512 * 64 / 512; // one frame per hop of 512

    forwardTransforms = 0;
    render (engine, material, 512);
    EXPECT_EQ (forwardTransforms.load(), 2 * frames) << "one per channel and frame, nothing for the display";

    engine.getDisplayTap().setActive (true);
    forwardTransforms = 0;
    render (engine, material, 512);
    EXPECT_EQ (forwardTransforms.load(), 3 * frames) << "channel 0's output is measured too";

    std::vector<float> ketra, harmo, output;
    ASSERT_TRUE (engine.getDisplayTap().read (&ketra, &harmo, &output));
    EXPECT_EQ (ketra.size(), 1025u);
    EXPECT_EQ (output.size(), 1025u);
}

// Before prepare, and for channels beyond the prepared ones, the audio is left as it is.
TEST (VornKetraEngine, UnpreparedAndExtraChannelsAreLeftAlone)
{
    VornKetraEngine engine;
    EXPECT_EQ (engine.getLatencySamples(), 0);
    auto before = vktest::uniformNoise (2, 1000, 4);
    EXPECT_EQ (maxDifference (render (engine, before, 100), before), 0.0f);

    EngineParameters classic;
    classic.separationMode = SeparationMode::classic;
    engine.setParameters (classic);
    engine.prepare (48000, 512, 1);
    EXPECT_EQ (engine.getNumChannels(), 1);
    EXPECT_EQ (engine.getLatencySamples(), 2047);
    const auto out = render (engine, before, 100);
    for (int i = 0; i < before.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (1, i), before.getSample (1, i));

    engine.prepare (96000, 512, 7);
    EXPECT_EQ (engine.getNumChannels(), VornKetraEngine::maxChannels);
    EXPECT_EQ (engine.getLatencySamples(), 4095);
    EngineParameters soft = classic;
    soft.smartResynth = true;
    engine.setParameters (soft);
    EXPECT_EQ (engine.getLatencySamples(), 4095 + 3 * 1024);
    // Refined looks four hops ahead, with or without soft masks.
    soft.separationMode = SeparationMode::refined;
    engine.setParameters (soft);
    EXPECT_EQ (engine.getLatencySamples(), 4095 + 3 * 1024 + 4 * 1024);
    soft.smartResynth = false;
    engine.setParameters (soft);
    EXPECT_EQ (engine.getLatencySamples(), 4095 + 4 * 1024);
}
