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
    constexpr int half = windowBins / 2;
    for (int i = 0; i < n; ++i)
    {
        // Beyond either end the window repeats the end bin: the lowest bins (where rumble
        // lives) then weigh in for the bins near them, as they would if the spectrum went on.
        for (int j = 0; j < windowBins; ++j)
            scratch[(size_t) j] = magns[std::clamp (i - half + j, 0, n - 1)];
        auto mid = scratch.begin() + half;
        std::nth_element (scratch.begin(), mid, scratch.end());
        floor[i] = *mid;
    }
}
} // namespace vk
