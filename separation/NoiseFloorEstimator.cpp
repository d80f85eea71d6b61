#include "separation/NoiseFloorEstimator.h"

#include <algorithm>

namespace vk
{
void NoiseFloorEstimator::prepare()
{
    scratch.assign ((size_t) windowBins, 0.0f);
}

void NoiseFloorEstimator::estimate (const float* magns, int n, float* floor) noexcept
{
    if (scratch.size() < (size_t) windowBins || n <= 0)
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
float NoiseFloorEstimator::medianAround (const float* magns, int n, int centre) noexcept
{
    constexpr int half = windowBins / 2;
    for (int j = 0; j < windowBins; ++j)
        scratch[(size_t) j] = magns[std::clamp (centre - half + j, 0, n - 1)];
    auto mid = scratch.begin() + half;
    std::nth_element (scratch.begin(), mid, scratch.end());
    return *mid;
}
} // namespace vk
