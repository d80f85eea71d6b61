// Loads the built VST3 bundle the way a DAW does and checks what a DAW relies on.

#include "hosttest/BypassRun.h"
#include "hosttest/PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "tests/common/PassThroughReference.h"
#include "tests/common/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

using namespace vk;

namespace
{
const juce::String bundlePath = VK_VST3_BUNDLE;
constexpr double rate = 44100.0;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (int blockSize, juce::PluginDescription* description = nullptr)
{
    juce::String error;
    auto plugin = PluginHost::load (bundlePath, rate, blockSize, error, description);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

std::vector<float> channel (const juce::AudioBuffer<float>& b, int c)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

struct ParamCase
{
    const char* name;
    float lo, hi, def;
    const char* unit;
    const char *loText, *hiText; // the ends of the range as the host shows them
};
const ParamCase params[] = {
    { "Threshold", -120.0f, 0.0f, -100.0f, "dB", "-120.0 dB", "0.0 dB" },
    { "Harmo Ketra Mix", -100.0f, 100.0f, 0.0f, "%", "-100 %", "100 %" },
    { "Out Gain", -12.0f, 12.0f, 0.0f, "dB", "-12.0 dB", "12.0 dB" },
    { "Smart Resynth", 0.0f, 1.0f, 0.0f, "", "Off", "On" },
    { "Wet Freq", 20.0f, 20000.0f, 20.0f, "Hz", "20 Hz", "20.00 kHz" },
    { "Wet Gain", -12.0f, 12.0f, 0.0f, "dB", "-12.0 dB", "12.0 dB" },
};
} // namespace

TEST (VST3Host, IdentityParametersAndDefaults)
{
    juce::PluginDescription d;
    auto plugin = loadPlugin (512, &d);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (d.name, "Vorn_Ketra");
    EXPECT_EQ (d.version, "7.0.0");
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->hasEditor());

    for (const auto& pc : params)
    {
        SCOPED_TRACE (pc.name);
        auto* p = PluginHost::findParameter (*plugin, pc.name);
        ASSERT_NE (p, nullptr);
        const float defNorm = (pc.def - pc.lo) / (pc.hi - pc.lo);
        EXPECT_NEAR (p->getDefaultValue(), defNorm, 1e-4f);
        EXPECT_NEAR (p->getValue(), defNorm, 1e-4f);
        // The unit, and the ends of the range as the host shows them.
        EXPECT_EQ (p->getLabel(), pc.unit);
        EXPECT_EQ (p->getText (0.0f, 128), pc.loText);
        EXPECT_EQ (p->getText (1.0f, 128), pc.hiText);
    }
}

// What a host shows for values inside the range, and what it sends back for typed texts.
TEST (VST3Host, ValueTextsAndTypedValues)
{
    auto plugin = loadPlugin (512);
    ASSERT_NE (plugin, nullptr);
    struct Case
    {
        const char* name;
        float value;      // in the parameter's units
        const char* text; // shown for it
        const char* typed;
    };
    const Case cases[] = {
        { "Threshold", -100.0f, "-100.0 dB", "-100 dB" }, { "Out Gain", -6.0f, "-6.0 dB", "-6" },
        { "Wet Gain", 3.5f, "3.5 dB", "+3.5 dB" },        { "Harmo Ketra Mix", 35.0f, "35 %", "35%" },
        { "Wet Freq", 1200.0f, "1.20 kHz", "1.2 kHz" },   { "Wet Freq", 200.0f, "200 Hz", "200" },
        { "Wet Freq", 10010.0f, "10.01 kHz", "10010 Hz" }, { "Smart Resynth", 1.0f, "On", "On" },
        { "Smart Resynth", 0.0f, "Off", "off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " " << c.value);
        const auto& pc = *std::find_if (std::begin (params), std::end (params),
                                        [&] (const ParamCase& p) { return juce::String (p.name) == c.name; });
        auto* p = PluginHost::findParameter (*plugin, c.name);
        ASSERT_NE (p, nullptr);
        const float normalised = (c.value - pc.lo) / (pc.hi - pc.lo);
        EXPECT_EQ (p->getText (normalised, 128), c.text);
        EXPECT_NEAR (p->getValueForText (c.typed), normalised, 1e-6f);
    }
    // A text that isn't a value leaves the parameter where it is.
    auto* wetFreq = PluginHost::findParameter (*plugin, "Wet Freq");
    EXPECT_NEAR (wetFreq->getValueForText ("loud"), wetFreq->getValue(), 1e-6f);
}

TEST (VST3Host, LatencyAndImpulse)
{
    auto plugin = loadPlugin (512);
    ASSERT_NE (plugin, nullptr);
    const int latency = plugin->getLatencySamples();
    EXPECT_EQ (latency, 2047 + 2048); // the frame engine's, plus Refined's look-ahead of four hops

    const int length = latency + 8192;
    juce::AudioBuffer<float> in (2, length);
    in.clear();
    in.setSample (0, 0, 1.0f);
    in.setSample (1, 0, 1.0f);
    const auto out = PluginHost::process (*plugin, in, { 512 });

    // The impulse comes out at the latency, untouched (Refined's wet band is made inside the
    // frame, with unity gain); nothing else differs from that by more than -100 dB.
    const auto expected = vktest::passThrough (channel (in, 0), (float) rate, 2048, latency, 20.0f, SeparationMode::refined);
    for (int c = 0; c < 2; ++c)
    {
        int peak = 0;
        float maxErr = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            if (std::abs (out.getSample (c, i)) > std::abs (out.getSample (c, peak)))
                peak = i;
            if (i != latency) // the peak itself is checked below
                maxErr = std::max (maxErr, std::abs (out.getSample (c, i) - expected[(size_t) i]));
        }
        EXPECT_EQ (peak, latency);
        EXPECT_NEAR (out.getSample (c, latency), expected[(size_t) latency], 1e-3f);
        EXPECT_LT (maxErr, 1e-5f) << "channel " << c;
    }
}

TEST (VST3Host, RandomBlockSizesStayAligned)
{
    auto plugin = loadPlugin (4096);
    ASSERT_NE (plugin, nullptr);
    const int latency = plugin->getLatencySamples();

    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> len (1, 4096);
    std::vector<int> blocks;
    for (int i = 0; i < 400; ++i)
        blocks.push_back (len (rng));

    const auto in = vktest::uniformNoise (2, 44100 * 3, 99);
    const auto out = PluginHost::process (*plugin, in, blocks);
    for (int c = 0; c < 2; ++c)
    {
        const auto expected = vktest::passThrough (channel (in, c), (float) rate, 2048, latency, 20.0f, SeparationMode::refined);
        float maxErr = 0.0f;
        for (int i = 0; i < in.getNumSamples(); ++i)
            maxErr = std::max (maxErr, std::abs (out.getSample (c, i) - expected[(size_t) i]));
        EXPECT_LT (maxErr, 1e-4f) << "channel " << c << " (block seed 1234)";
    }
}

// Turning "Smart Resynth" on while audio runs re-reports the latency, once, and the output lines
// up with the new latency after the switch.
TEST (VST3Host, SmartResynthToggleReReportsLatency)
{
    auto plugin = loadPlugin (512);
    ASSERT_NE (plugin, nullptr);

    struct Counter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
        {
            latencyChanges += d.latencyChanged ? 1 : 0;
        }
    } counter;
    plugin->addListener (&counter);

    const auto in = vktest::uniformNoise (2, 44100 * 3, 31);
    juce::AudioBuffer<float> first (2, 44100), second (2, in.getNumSamples() - 44100);
    for (int c = 0; c < 2; ++c)
    {
        first.copyFrom (c, 0, in, c, 0, 44100);
        second.copyFrom (c, 0, in, c, 44100, second.getNumSamples());
    }
    PluginHost::process (*plugin, first, { 512 });
    PluginHost::settle();
    EXPECT_EQ (counter.latencyChanges, 0);

    PluginHost::findParameter (*plugin, "Smart Resynth")->setValueNotifyingHost (1.0f);
    const auto out = PluginHost::process (*plugin, second, { 512 });
    PluginHost::settle();
    EXPECT_EQ (counter.latencyChanges, 1);
    EXPECT_EQ (plugin->getLatencySamples(), 2047 + 2048 + 1536);
    plugin->removeListener (&counter);

    // Well after the switch, the output is the input through the untouched path at the new latency.
    const int latency = 2047 + 2048 + 1536;
    for (int c = 0; c < 2; ++c)
    {
        const auto expected = vktest::passThrough (channel (in, c), (float) rate, 2048, latency, 20.0f, SeparationMode::refined);
        float maxErr = 0.0f;
        for (int i = latency + 8192; i < out.getNumSamples(); ++i)
            maxErr = std::max (maxErr, std::abs (out.getSample (c, i) - expected[(size_t) (i + 44100)]));
        EXPECT_LT (maxErr, 2e-4f) << "channel " << c;
    }
}

TEST (VST3Host, StateRoundTripAndRejectedBlobs)
{
    auto a = loadPlugin (512);
    auto b = loadPlugin (512);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const float newValues[] = { 0.25f, 0.8f, 0.1f, 1.0f, 0.5f, 0.9f };
    for (size_t i = 0; i < std::size (params); ++i)
        PluginHost::findParameter (*a, params[i].name)->setValueNotifyingHost (newValues[i]);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    b->setStateInformation (state.getData(), (int) state.getSize());
    for (size_t i = 0; i < std::size (params); ++i)
        EXPECT_NEAR (PluginHost::findParameter (*b, params[i].name)->getValue(), newValues[i], 1e-3f) << params[i].name;

    auto values = [] (juce::AudioPluginInstance& p)
    {
        std::vector<float> v;
        for (const auto& pc : params)
            v.push_back (PluginHost::findParameter (p, pc.name)->getValue());
        return v;
    };

    // A fresh instance must keep its defaults for blobs it has to reject.
    auto c = loadPlugin (512);
    ASSERT_NE (c, nullptr);
    const auto defaults = values (*c);

    std::mt19937 rng (7);
    std::vector<char> junk (state.getSize());
    for (auto& x : junk)
        x = (char) rng();
    c->setStateInformation (junk.data(), (int) junk.size());
    EXPECT_EQ (values (*c), defaults);

    // The same state, but written by a version we don't know: "version" 700 becomes 699.
    auto old = PluginHost::getComponentState (state);
    ASSERT_GT (old.getSize(), 0u);
    auto* bytes = static_cast<unsigned char*> (old.getData());
    bool patched = false;
    for (size_t i = 0; i + 8 + 6 < old.getSize() && ! patched; ++i)
        // name, then the value: size (compressed int), int marker 1, little-endian 700 = BC 02 00 00
        if (std::memcmp (bytes + i, "version", 8) == 0 && bytes[i + 10] == 1 && bytes[i + 11] == 0xBC && bytes[i + 12] == 0x02)
        {
            bytes[i + 11] = 0xBB;
            patched = true;
        }
    ASSERT_TRUE (patched);
    const auto oldState = PluginHost::withComponentState (state, old);
    c->setStateInformation (oldState.getData(), (int) oldState.getSize());
    EXPECT_EQ (values (*c), defaults);
}

// A damaged project must never crash the host: random blobs and mutations of a real state,
// including the size field in front of the wrapper's private-data trailer.
TEST (VST3Host, StateFuzzingNeverCrashesOrCorrupts)
{
    auto plugin = loadPlugin (512);
    ASSERT_NE (plugin, nullptr);

    auto values = [&]
    {
        std::vector<float> v;
        for (const auto& pc : params)
            v.push_back (PluginHost::findParameter (*plugin, pc.name)->getValue());
        return v;
    };

    PluginHost::findParameter (*plugin, "Threshold")->setValueNotifyingHost (0.3f);
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto baseline = values();

    // The blobs go to the plug-in's VST3 component as a host would hand back a damaged project.
    const auto good = PluginHost::getComponentState (hostState);
    ASSERT_GT (good.getSize(), 16u);

    // The trailer's size field sits just before the identifier at the very end.
    const size_t sizeField = good.getSize() - std::strlen ("JUCEPrivateData") - 8;

    const unsigned seed = 20261212;
    std::mt19937 rng (seed);
    int rejected = 0;
    for (int i = 0; i < 10000; ++i)
    {
        juce::MemoryBlock blob (good);
        auto* b = static_cast<unsigned char*> (blob.getData());
        switch (i % 5)
        {
            case 0: // random bytes of a random length
                blob.setSize ((size_t) (rng() % 600), true);
                b = static_cast<unsigned char*> (blob.getData());
                for (size_t k = 0; k < blob.getSize(); ++k)
                    b[k] = (unsigned char) rng();
                break;
            case 1: // single byte flips
                b[rng() % blob.getSize()] ^= (unsigned char) (1u << (rng() % 8));
                break;
            case 2: // a damaged trailer size
                for (int k = 0; k < 8; ++k)
                    b[sizeField + (size_t) k] = (unsigned char) rng();
                break;
            case 3: // truncated
                blob.setSize (rng() % good.getSize());
                break;
            default: // several random bytes overwritten
                for (int k = 0; k < 4; ++k)
                    b[rng() % blob.getSize()] = (unsigned char) rng();
                break;
        }

        const auto damaged = PluginHost::withComponentState (hostState, blob);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        plugin->setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto now = values();
        if (now == baseline)
        {
            ++rejected;
            continue;
        }
        // Whatever was accepted is a legal setting.
        for (float v : now)
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "blob " << i << ", seed " << seed;
    }
    EXPECT_GT (rejected, 5000);
    std::cout << "state fuzzing: 10000 blobs, " << rejected << " left the parameters unchanged\n";
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

namespace
{
// The plug-in as a DAW track would run it: a fresh instance, the given settings, the extra
// outputs on or off, and the whole input processed in blocks of 512.
juce::AudioBuffer<float> renderThroughVst3 (const juce::AudioBuffer<float>& in, float mix, bool extraOutputs)
{
    auto plugin = loadPlugin (512);
    if (plugin == nullptr)
        return {};
    PluginHost::findParameter (*plugin, "Wet Freq")->setValueNotifyingHost ((1000.0f - 20.0f) / 19980.0f);
    PluginHost::findParameter (*plugin, "Harmo Ketra Mix")->setValueNotifyingHost ((mix + 100.0f) / 200.0f);
    PluginHost::prepare (*plugin, rate, 512, extraOutputs);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), extraOutputs ? 6 : 2);
    return PluginHost::process (*plugin, in, { 512 }, true);
}
} // namespace

// The host turns on the "Harmonic" and "Ketra" outputs: the main output is the single-output
// plug-in's, the parts add up to it at mix 0, the ketra part (with the dry band) is the main
// output at mix +100 and the harmonic part the main output at mix -100 without the dry band,
// all at the reported latency (an impulse lands on the same sample in every output).
TEST (VST3Host, PartOutputsAddUpOnNoiseAndARecording)
{
    const auto rec = PluginHost::testRecording();
    ASSERT_GT (rec.getNumSamples(), 44100);
    const juce::AudioBuffer<float> inputs[] = { vktest::uniformNoise (2, 44100, 41), rec };
    for (const auto& in : inputs)
    {
        const auto withParts = renderThroughVst3 (in, 0.0f, true);
        const auto single = renderThroughVst3 (in, 0.0f, false);
        const auto ketraEnd = renderThroughVst3 (in, 100.0f, false);
        const auto harmonicEnd = renderThroughVst3 (in, -100.0f, false);
        ASSERT_EQ (withParts.getNumChannels(), 6);

        float mainDiff = 0, sumDiff = 0, ketraDiff = 0, harmonicDiff = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const float main = withParts.getSample (c, i), h = withParts.getSample (2 + c, i),
                            k = withParts.getSample (4 + c, i);
                const float dryBand = harmonicEnd.getSample (c, i) + ketraEnd.getSample (c, i) - single.getSample (c, i);
                mainDiff = std::max (mainDiff, std::abs (main - single.getSample (c, i)));
                sumDiff = std::max (sumDiff, std::abs (h + k - main));
                ketraDiff = std::max (ketraDiff, std::abs (k - ketraEnd.getSample (c, i)));
                harmonicDiff = std::max (harmonicDiff, std::abs (harmonicEnd.getSample (c, i) - dryBand - h));
            }
        EXPECT_LT (mainDiff, 1e-5f);
        EXPECT_LT (sumDiff, 1e-5f);
        EXPECT_LT (ketraDiff, 1e-5f);
        EXPECT_LT (harmonicDiff, 1e-5f);
    }

    juce::AudioBuffer<float> impulse (2, 8192);
    impulse.clear();
    impulse.setSample (0, 100, 1.0f);
    impulse.setSample (1, 100, 1.0f);
    const auto out = renderThroughVst3 (impulse, 0.0f, true);
    auto peakAt = [&out] (int c)
    {
        int best = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (c, i)) > std::abs (out.getSample (c, best)))
                best = i;
        return best;
    };
    const int latency = 2047 + 2048; // the frame engine's, plus Refined's look-ahead
    EXPECT_EQ (peakAt (0), 100 + latency);
    juce::AudioBuffer<float> partsSum (1, out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
        partsSum.setSample (0, i, out.getSample (2, i) + out.getSample (4, i));
    int best = 0;
    for (int i = 0; i < partsSum.getNumSamples(); ++i)
        if (std::abs (partsSum.getSample (0, i)) > std::abs (partsSum.getSample (0, best)))
            best = i;
    EXPECT_EQ (best, 100 + latency);
}

// The host's "Bypass" (the wrapper's own parameter): the input comes out exactly at the
// reported latency in both mask modes, and switching it mid-stream on a sine fades without a
// sample step larger than the sine's own.
TEST (VST3Host, BypassKeepsTheLatencyAndFades)
{
    for (bool smart : { false, true })
    {
        SCOPED_TRACE (smart ? "soft masks" : "hard masks");
        auto plugin = loadPlugin (512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        EXPECT_EQ (plugin->getBypassParameter()->getName (100), "Bypass");
        PluginHost::findParameter (*plugin, "Smart Resynth")->setValueNotifyingHost (smart ? 1.0f : 0.0f);
        PluginHost::findParameter (*plugin, "Out Gain")->setValueNotifyingHost (0.2f);

        const auto impulse = bypassrun::stereoImpulse (8192);
        const auto out = bypassrun::process (*plugin, impulse, 512, 0, impulse.getNumSamples());
        PluginHost::settle();
        const int latency = plugin->getLatencySamples();
        EXPECT_EQ (latency, smart ? 2047 + 2048 + 1536 : 2047 + 2048); // Refined, the default mode
        EXPECT_EQ (out.getSample (0, 100 + latency), 1.0f);
        EXPECT_EQ (bypassrun::notDelayedInput (out, impulse, latency, 0, out.getNumSamples()), 0);
    }

    auto plugin = loadPlugin (512);
    ASSERT_NE (plugin, nullptr);
    PluginHost::findParameter (*plugin, "Out Gain")->setValueNotifyingHost (0.2f);
    PluginHost::findParameter (*plugin, "Wet Freq")->setValueNotifyingHost ((300.0f - 20.0f) / 19980.0f);
    const float hz = 440.0f, amplitude = 0.5f;
    const auto in = bypassrun::sine (2, 44100, rate, hz, amplitude);
    const int onAt = 16384, offAt = 24576;
    const auto out = bypassrun::process (*plugin, in, 512, onAt, offAt);
    const float ownStep = amplitude * 2.0f * (float) std::sin (M_PI * hz / rate);
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (bypassrun::maxStep (out, c, 4096), ownStep * 1.01f) << "channel " << c << ", own step " << ownStep;
    // Once the fade is over, the bypassed stretch is the input at the latency.
    EXPECT_EQ (bypassrun::notDelayedInput (out, in, 2047 + 2048, onAt + (int) (0.02 * rate), offAt), 0);
    EXPECT_GT (bypassrun::notDelayedInput (out, in, 2047 + 2048, offAt + (int) (0.02 * rate), out.getNumSamples()), 1000);
}
