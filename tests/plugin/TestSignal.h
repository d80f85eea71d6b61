#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// A harmonic tone (220 Hz and its first seven overtones, amplitudes 1/k) plus white noise from
// a fixed seed, the same on every channel.
class TestSignal
{
public:
    explicit TestSignal (double sampleRate, juce::int64 seed = 1234) : rate (sampleRate), random (seed) {}

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double tone = 0.0;
            for (int k = 1; k <= 8; ++k)
                tone += std::sin (juce::MathConstants<double>::twoPi * 220.0 * k * (double) sampleIndex / rate) / k;

            const float value = (float) (0.2 * tone) + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
            ++sampleIndex;

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, value);
        }
    }

private:
    double rate;
    juce::Random random;
    juce::int64 sampleIndex = 0;
};
