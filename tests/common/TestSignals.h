#pragma once

// Test signals shared by the processor's tests and the host tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include "tests/common/Noise.h"

#include <algorithm>

namespace vktest
{
// Uniform white noise in -amplitude … amplitude, the same for a given seed.
inline juce::AudioBuffer<float> uniformNoise (int channels, int length, unsigned seed, float amplitude = 0.25f)
{
    // One stream, channel after channel.
    const auto samples = whiteNoise (channels * length, seed, amplitude);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        std::copy_n (samples.data() + (size_t) c * (size_t) length, length, b.getWritePointer (c));
    return b;
}
} // namespace vktest
