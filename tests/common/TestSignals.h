#pragma once

// Test signals shared by the processor's tests and the host tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace vktest
{
// Uniform white noise in -amplitude … amplitude, the same for a given seed.
inline juce::AudioBuffer<float> uniformNoise (int channels, int length, unsigned seed, float amplitude = 0.25f)
{
    juce::AudioBuffer<float> b (channels, length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, u (rng));
    return b;
}
} // namespace vktest
