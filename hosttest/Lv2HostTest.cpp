// Loads the built LV2 bundle through an LV2 host (JUCE's, on lilv) and renders a file with it.

#include "hosttest/BypassRun.h"
#include "hosttest/PluginHost.h"
#include "renderer/AudioFileIO.h"
#include "tests/common/PassThroughReference.h"
#include "tests/common/TestSignals.h"

#include <gtest/gtest.h>

#include <random>

using namespace vk;

namespace
{
// At 44.1 kHz with the defaults: the frame engine's delay plus Refined's look-ahead of four hops.
constexpr int latency = 2047 + 2048;
} // namespace

TEST (Lv2Host, RendersAFileThroughTheBundle)
{
    const juce::File bundle (VK_LV2_BUNDLE);
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();

    juce::TemporaryFile tempDir;
    const auto dir = tempDir.getFile();
    ASSERT_TRUE (dir.createDirectory());

    AudioFileIO::Audio in;
    in.sampleRate = 44100.0;
    in.bitsPerSample = 32;
    in.formatName = "WAV file";
    in.samples.setSize (2, 44100 * 2);
    std::mt19937 rng (21);
    std::uniform_real_distribution<float> u (-0.25f, 0.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.samples.getNumSamples(); ++i)
            in.samples.setSample (c, i, u (rng));
    std::string error;
    const auto inFile = dir.getChildFile ("in.wav"), outFile = dir.getChildFile ("out.wav");
    ASSERT_TRUE (AudioFileIO::write (inFile, in, true, error)) << error;

    juce::String loadError;
    auto plugin = PluginHost::loadLv2 (bundle.getParentDirectory().getFullPathName(), VK_LV2_URI, 44100.0, 512, loadError);
    ASSERT_NE (plugin, nullptr) << loadError;
    EXPECT_EQ (plugin->getName(), "Vorn_Ketra");

    AudioFileIO::Audio fromFile, out;
    ASSERT_TRUE (AudioFileIO::read (inFile, fromFile, error)) << error;
    out = fromFile;
    out.samples = PluginHost::process (*plugin, fromFile.samples, { 512 });
    PluginHost::settle();
    // LV2 reports latency through an output port, which the host reads while processing.
    EXPECT_EQ (plugin->getLatencySamples(), latency);
    ASSERT_TRUE (AudioFileIO::write (outFile, out, true, error)) << error;
    ASSERT_TRUE (AudioFileIO::read (outFile, out, error)) << error;
    ASSERT_EQ (out.samples.getNumSamples(), in.samples.getNumSamples());

    // The host doesn't compensate the latency here: the output is the untouched path, that late.
    for (int c = 0; c < 2; ++c)
    {
        std::vector<float> x (in.samples.getReadPointer (c), in.samples.getReadPointer (c) + in.samples.getNumSamples());
        const auto expected = vktest::passThrough (x, 44100.0f, 2048, latency, 20.0f, SeparationMode::refined);
        float maxErr = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
            maxErr = std::max (maxErr, std::abs (out.samples.getSample (c, (int) i) - expected[i]));
        EXPECT_LT (maxErr, 1e-4f) << "channel " << c;
    }
    dir.deleteRecursively();
}

// An LV2 host turns on the "Harmonic" and "Ketra" outputs: the main output is still the
// untouched path at mix 0, and the two parts add up to it, on noise and on a recorded voice.
TEST (Lv2Host, PartOutputsAddUpToTheMainOutput)
{
    const juce::File bundle (VK_LV2_BUNDLE);
    juce::String loadError;
    auto plugin = PluginHost::loadLv2 (bundle.getParentDirectory().getFullPathName(), VK_LV2_URI, 44100.0, 512, loadError);
    ASSERT_NE (plugin, nullptr) << loadError;
    PluginHost::findParameter (*plugin, "Wet Freq")->setValueNotifyingHost ((500.0f - 20.0f) / 19980.0f);
    PluginHost::prepare (*plugin, 44100.0, 512, true);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 6);

    const auto rec = PluginHost::testRecording();
    ASSERT_GT (rec.getNumSamples(), 44100);
    for (const auto& in : { vktest::uniformNoise (2, 44100, 23), rec })
    {
        const auto out = PluginHost::process (*plugin, in, { 512 }, true);
        float sumDiff = 0.0f, mainErr = 0.0f, partsLevel = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            const std::vector<float> x (in.getReadPointer (c), in.getReadPointer (c) + in.getNumSamples());
            const auto expected = vktest::passThrough (x, 44100.0f, 2048, latency, 500.0f, SeparationMode::refined);
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const float main = out.getSample (c, i), h = out.getSample (2 + c, i), k = out.getSample (4 + c, i);
                sumDiff = std::max (sumDiff, std::abs (h + k - main));
                // The LV2 host hands the parameter over with the first blocks; the limit frequency
                // glides to it in a few of them.
                if (i > 22050)
                    mainErr = std::max (mainErr, std::abs (main - expected[(size_t) i]));
                partsLevel = std::max ({ partsLevel, std::abs (h), std::abs (k) });
            }
        }
        EXPECT_LT (sumDiff, 1e-5f);
        EXPECT_LT (mainErr, 1e-4f);
        EXPECT_GT (partsLevel, 0.01f);
    }
}

// The host's bypass (the LV2 "enabled" port): the input comes out exactly at the reported
// latency in both mask modes, and switching mid-stream on a sine fades without a sample step
// larger than the sine's own.
TEST (Lv2Host, BypassKeepsTheLatencyAndFades)
{
    const juce::File bundle (VK_LV2_BUNDLE);
    auto load = [&bundle]
    {
        juce::String error;
        auto plugin = PluginHost::loadLv2 (bundle.getParentDirectory().getFullPathName(), VK_LV2_URI, 44100.0, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    };

    for (bool smart : { false, true })
    {
        SCOPED_TRACE (smart ? "soft masks" : "hard masks");
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (plugin->getBypassParameter(), nullptr) << "the host offers no bypass for the enabled port";
        PluginHost::findParameter (*plugin, "Smart Resynth")->setValueNotifyingHost (smart ? 1.0f : 0.0f);
        PluginHost::findParameter (*plugin, "Out Gain")->setValueNotifyingHost (0.2f);

        const auto impulse = bypassrun::stereoImpulse (8192);
        const auto out = bypassrun::process (*plugin, impulse, 512, 0, impulse.getNumSamples());
        // The plug-in reports a new latency from its message thread, and the host reads the
        // latency port in the next block.
        PluginHost::settle();
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        bypassrun::process (*plugin, silence, 512, 0, 512);
        PluginHost::settle();
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, smart ? 2047 + 2048 + 1536 : 2047 + 2048); // Refined, the default mode
        EXPECT_EQ (out.getSample (0, 100 + latency), 1.0f);
        EXPECT_EQ (bypassrun::notDelayedInput (out, impulse, latency, 0, out.getNumSamples()), 0);
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    PluginHost::findParameter (*plugin, "Out Gain")->setValueNotifyingHost (0.2f);
    PluginHost::findParameter (*plugin, "Wet Freq")->setValueNotifyingHost ((300.0f - 20.0f) / 19980.0f);
    const float hz = 440.0f, amplitude = 0.5f;
    const auto in = bypassrun::sine (2, 44100, 44100.0, hz, amplitude);
    const int onAt = 16384, offAt = 24576;
    const auto out = bypassrun::process (*plugin, in, 512, onAt, offAt);
    const float ownStep = amplitude * 2.0f * (float) std::sin (M_PI * hz / 44100.0);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (bypassrun::maxStep (out, c, 4096), ownStep * 1.01f) << "channel " << c << ", own step " << ownStep;
    EXPECT_EQ (bypassrun::notDelayedInput (out, in, 2047 + 2048, onAt + (int) (0.02 * 44100.0), offAt), 0);
    EXPECT_GT (bypassrun::notDelayedInput (out, in, 2047 + 2048, offAt + (int) (0.02 * 44100.0), out.getNumSamples()), 1000);
}
