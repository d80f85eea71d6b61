#pragma once

#include <cmath>
#include <vector>

namespace vk
{
// Decibels, normalised dB positions and the display's gamma shaping.
namespace Decibels
{
    constexpr double dbFactor = 8.685889638065037; // 20 / ln 10
    constexpr float dbFactorInv = 0.115129255f;     // ln 10 / 20

    // Inline: the scales call these once per bin of every frame.
    inline float ampToDB (float amp) { return (float) ((double) std::log (std::fabs (amp)) * dbFactor); }
    // floorValue where |amp| is (nearly) zero or the result lies below threshold.
    float ampToDB (float amp, float threshold, float floorValue);
    void ampToDB (float* dst, const float* src, int count, float threshold, float floorValue);
    void ampToDB (std::vector<float>* out, const std::vector<float>& in, float threshold, float floorValue);
    inline float DBToAmp (float dB) { return std::exp (dB * dbFactorInv); }
    void DBToAmp (std::vector<float>* buf);

    // An amplitude as a position in [0, 1] between minDB and maxDB, and back.
    float normalizedYTodB (float amp, float minDB, float maxDB);
    void normalizedYTodB (const std::vector<float>& in, float minDB, float maxDB, std::vector<float>* out);
    float normalizedYTodBInv (float pos, float minDB, float maxDB);
    float applyGamma (float t, float gamma);
} // namespace Decibels
} // namespace vk
