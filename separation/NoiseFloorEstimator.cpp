#include "separation/NoiseFloorEstimator.h"

#include <algorithm>
#include <limits>

namespace vk
{
void NoiseFloorEstimator::prepare()
{
    // The padding is larger than any magnitude, so it counts as neither below nor at a value.
    scratch.assign ((size_t) paddedBins, std::numeric_limits<float>::infinity());
}

void NoiseFloorEstimator::estimate (const float* magns, int n, float* floor) noexcept
{
    if (scratch.size() < (size_t) paddedBins || n <= 0)
        return;
    // The median every centreSpacing bins (and at the last bin), linear in between: the floor
    // is smooth along frequency, and a median per bin would cost most of the frame's time.
    int prevCentre = 0;
    float prevValue = medianAround (magns, n, 0);
    floor[0] = prevValue;
    while (prevCentre < n - 1)
    {
        const int centre = std::min (prevCentre + centreSpacing, n - 1);
        const float value = medianAround (magns, n, centre);
        const float step = (value - prevValue) / (float) (centre - prevCentre);
        for (int i = prevCentre + 1; i <= centre; ++i)
            floor[i] = prevValue + step * (float) (i - prevCentre);
        prevCentre = centre;
        prevValue = value;
    }
}

// Beyond either end the window repeats the end bin: the lowest bins (where rumble lives) then
// weigh in for the bins near them, as they would if the spectrum went on.
//
// The median by ranks: the value with fewer than half + 1 values below it and at least half + 1
// at or below it. Branch-free counting over a padded window, which vectorises and beats a
// selection algorithm at this size.
float NoiseFloorEstimator::medianAround (const float* magns, int n, int centre) noexcept
{
    constexpr int half = windowBins / 2;
    float* w = scratch.data();
    for (int j = 0; j < windowBins; ++j)
        w[j] = magns[std::clamp (centre - half + j, 0, n - 1)];

    float median = w[0];
    for (int j = 0; j < windowBins; ++j)
    {
        const float v = w[j];
        int below = 0, atOrBelow = 0;
        for (int k = 0; k < paddedBins; ++k)
        {
            below += w[k] < v ? 1 : 0;
            atOrBelow += w[k] <= v ? 1 : 0;
        }
        median = below <= half && atOrBelow > half ? v : median;
    }
    return median;
}
} // namespace vk
