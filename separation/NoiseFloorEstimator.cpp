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
    if (scratch.size() < (size_t) windowBins)
        return;
    constexpr int half = windowBins / 2;
    for (int i = 0; i < n; ++i)
    {
        const int lo = std::max (0, i - half);
        const int hi = std::min (n, i + half + 1);
        const int len = hi - lo;
        std::copy (magns + lo, magns + hi, scratch.begin());
        auto mid = scratch.begin() + len / 2;
        std::nth_element (scratch.begin(), mid, scratch.begin() + len);
        floor[i] = *mid;
    }
}
} // namespace vk
