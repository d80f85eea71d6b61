// In Refined mode, at mix 0 and unity gains, the engine gives back its input delayed by the
// latency it reports: whatever the wet band, the mask mode, the channel count, the sample rate
// and the block sequence, on noise, a recording and an impulse.

#include "engine/VornKetraEngine.h"
#include "tests/common/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace vk;

namespace
{
// Random blocks of 1 to 4096 samples.
juce::AudioBuffer<float> render (VornKetraEngine& engine, juce::AudioBuffer<float> buffer, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> length (1, 4096);
    for (int pos = 0; pos < buffer.getNumSamples();)
    {
        const int n = std::min (length (rng), buffer.getNumSamples() - pos);
        float* channels[2] = { buffer.getWritePointer (0, pos),
                               buffer.getWritePointer (std::min (1, buffer.getNumChannels() - 1), pos) };
        engine.process (channels, buffer.getNumChannels(), n);
        pos += n;
    }
    return buffer;
}

// The residual of the output against the input delayed by the latency, relative to the input.
double residualDB (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int latency)
{
    double error = 0.0, signal = 0.0;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = latency; i < in.getNumSamples(); ++i)
        {
            const double x = in.getSample (c, i - latency);
            const double d = out.getSample (c, i) - x;
            error += d * d;
            signal += x * x;
        }
    return 10.0 * std::log10 (std::max (error, 1e-300) / std::max (signal, 1e-300));
}

juce::AudioBuffer<float> recording (int channels)
{
    juce::WavAudioFormat wav;
    const juce::File file (juce::String (VK_TEST_DATA_DIR) + "/recordings/singing-female-excerpt.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b (channels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, false);
    if (channels == 2)
        b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    if (channels == 2) // a stereo image that isn't the same in both channels
        b.applyGain (1, 0, b.getNumSamples(), 0.6f);
    return b;
}

juce::AudioBuffer<float> impulse (int channels, int length)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    for (int c = 0; c < channels; ++c)
        b.setSample (c, length / 3 + 17 * c, 0.9f);
    return b;
}

struct Case
{
    double rate;
    float wetFreq;
    bool smart;
    int channels;
};

class UntouchedPath : public ::testing::TestWithParam<Case>
{
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (float wetFreq : { 20.0f, 200.0f, 2000.0f, 20000.0f })
            for (bool smart : { false, true })
                for (int channels : { 1, 2 })
                    all.push_back ({ rate, wetFreq, smart, channels });
    return all;
}
} // namespace

TEST_P (UntouchedPath, OutputIsTheInputDelayed)
{
    const auto& c = GetParam();
    VornKetraEngine engine;
    EngineParameters p;
    p.separationMode = SeparationMode::refined;
    p.wetFreq = c.wetFreq;
    p.smartResynth = c.smart;
    engine.setParameters (p);
    engine.prepare (c.rate, 4096, c.channels);
    const int latency = engine.getLatencySamples();

    const int length = latency + (int) (0.5 * c.rate);
    const auto noise = vktest::uniformNoise (c.channels, length, 3);
    const auto noiseOut = render (engine, noise, 11);
    EXPECT_LE (residualDB (noise, noiseOut, latency), -90.0) << "noise";

    // The recording and the impulse at the rate the recording has; the same engine goes on.
    if (c.rate == 44100.0)
    {
        auto rec = recording (c.channels);
        ASSERT_GT (rec.getNumSamples(), 0);
        engine.reset();
        EXPECT_LE (residualDB (rec, render (engine, rec, 12), latency), -90.0) << "recording";

        const auto click = impulse (c.channels, latency + 20000);
        engine.reset();
        EXPECT_LE (residualDB (click, render (engine, click, 13), latency), -90.0) << "impulse";
    }
}

INSTANTIATE_TEST_SUITE_P (RatesBandsMasksChannels, UntouchedPath, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info)
                          {
                              const auto& c = info.param;
                              return std::to_string ((int) c.rate) + "Hz_wet" + std::to_string ((int) c.wetFreq) + "Hz_"
                                     + (c.smart ? "soft" : "hard") + "_" + std::to_string (c.channels) + "ch";
                          });

// Below the limit the signal stays dry, above it it takes the wet gain, and the band edge turns
// no phase: each of two sines far from the limit comes out as itself, scaled or not.
TEST_F (UntouchedPath, WetGainActsAboveTheLimitOnly)
{
    constexpr double rate = 44100.0;
    VornKetraEngine engine;
    EngineParameters p;
    p.separationMode = SeparationMode::refined;
    p.wetFreq = 1000.0f;
    p.wetGain = -12.0f;
    engine.setParameters (p);
    engine.prepare (rate, 512, 1);
    const int latency = engine.getLatencySamples();

    for (double freq : { 150.0, 8000.0 })
    {
        SCOPED_TRACE (testing::Message() << freq << " Hz");
        engine.reset();
        const int length = latency + 44100;
        juce::AudioBuffer<float> sine (1, length);
        for (int i = 0; i < length; ++i)
        {
            // Faded in, so that no onset spreads it across the limit.
            const double fade = i < 4096 ? 0.5 - 0.5 * std::cos (M_PI * i / 4096.0) : 1.0;
            sine.setSample (0, i, (float) (0.5 * fade * std::sin (2.0 * M_PI * freq * i / rate)));
        }
        const auto out = render (engine, sine, 21);
        const double gain = freq < 1000.0 ? 1.0 : std::pow (10.0, -12.0 / 20.0);
        auto scaled = sine;
        scaled.applyGain ((float) gain);
        EXPECT_LE (residualDB (scaled, out, latency), -60.0);
    }
}
