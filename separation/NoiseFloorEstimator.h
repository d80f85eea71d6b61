#pragma once

#include <vector>

namespace vk
{
// The noise level under one frame's magnitudes, judged from the frame itself: the median over
// a window of neighbouring bins. Partials are narrow peaks, so most of a window's bins hold
// the noise, and the estimate follows the material's level and spectral shape.
//
// prepare allocates; estimate runs on the audio thread and allocates nothing.
class NoiseFloorEstimator
{
public:
    static constexpr int windowBins = 21;
    static constexpr int centreSpacing = 16;
    static constexpr int paddedBins = 24; // the window rounded up to whole vectors

    // Allocates: the window's scratch.
    void prepare();

    // floor[i] for i < n: the median of magns over bins c - 10 .. c + 10 at every 16th bin c
    // and at the last, linear in between; beyond the ends the end bins stand in.
    void estimate (const float* magns, int n, float* floor) noexcept;

private:
    float medianAround (const float* magns, int n, int centre) noexcept;

    std::vector<float> scratch;
};
} // namespace vk
