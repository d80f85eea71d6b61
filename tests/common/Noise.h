#pragma once

// Uniform white noise for the tests of every layer (no JUCE needed).

#include <algorithm>
#include <random>
#include <vector>

namespace vktest
{
// Uniform white noise in -amplitude … amplitude, the same for a given seed.
inline std::vector<float> whiteNoise (int length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amplitude, amplitude);
    std::vector<float> v ((size_t) std::max (0, length));
    for (float& s : v)
        s = u (rng);
    return v;
}
} // namespace vktest
