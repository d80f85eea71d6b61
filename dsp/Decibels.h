#pragma once

#include <cmath>
#include <vector>

namespace vk
{
// Decibels, normalised dB positions and the display's gamma shaping.
class Decibels
{
public:
    Decibels() = delete;

    // Inline: the scales call these once per bin of every frame.
    static float ampToDB (float amp) { return (float) ((double) std::log (std::fabs (amp)) * dbFactor); }
    // floorValue where |amp| is (nearly) zero or the result lies below threshold.
    static float ampToDB (float amp, float threshold, float floorValue);
    static void ampToDB (float* dst, const float* src, int count, float threshold, float floorValue);
    static void ampToDB (std::vector<float>* out, const std::vector<float>& in, float threshold, float floorValue);
    static float DBToAmp (float dB) { return std::exp (dB * dbFactorInv); }
    static void DBToAmp (std::vector<float>* buf);

    // An amplitude as a position in [0, 1] between minDB and maxDB, and back.
    static float normalizedYTodB (float amp, float minDB, float maxDB);
    static void normalizedYTodB (const std::vector<float>& in, float minDB, float maxDB, std::vector<float>* out);
    static float normalizedYTodBInv (float pos, float minDB, float maxDB);
    static float applyGamma (float t, float gamma);

private:
    static constexpr double dbFactor = 8.685889638065037; // 20 / ln 10
    static constexpr float dbFactorInv = 0.115129255f;     // ln 10 / 20
};
} // namespace vk
