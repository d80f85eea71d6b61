#include "separation/NoiseFloorEstimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vk;

namespace
{
// The plain way: sort each window (the end bins repeated beyond the ends), take the middle,
// interpolate linearly between the centres.
std::vector<float> naiveFloor (const std::vector<float>& magns)
{
    const int n = (int) magns.size();
    const int half = NoiseFloorEstimator::windowBins / 2;
    auto medianAt = [&] (int c)
    {
        std::vector<float> w;
        for (int j = c - half; j <= c + half; ++j)
            w.push_back (magns[(size_t) std::clamp (j, 0, n - 1)]);
        std::sort (w.begin(), w.end());
        return w[(size_t) half];
    };
    std::vector<int> centres;
    for (int c = 0; c < n - 1; c += NoiseFloorEstimator::centreSpacing)
        centres.push_back (c);
    centres.push_back (n - 1);
    std::vector<float> out ((size_t) n);
    out[0] = medianAt (0);
    for (size_t k = 1; k < centres.size(); ++k)
    {
        const int a = centres[k - 1], b = centres[k];
        const float va = medianAt (a), vb = medianAt (b);
        for (int i = a + 1; i <= b; ++i)
            out[(size_t) i] = va + (vb - va) / (float) (b - a) * (float) (i - a);
    }
    return out;
}
} // namespace

// Against the plain way, on noise with ties (coarsely quantised values), peaks and runs of
// equal values, for frame sizes that do and do not fall on the centre grid, and tiny ones.
TEST (NoiseFloorEstimatorTest, MatchesSortedWindowMedians)
{
    std::mt19937 rng (17);
    std::exponential_distribution<float> power (1.0f);
    for (int n : { 1025, 513, 1000, 17, 2, 1 })
        for (float step : { 0.0f, 0.25f })
        {
            SCOPED_TRACE (testing::Message() << n << " bins, quantised by " << step);
            std::vector<float> magns ((size_t) n);
            for (auto& m : magns)
            {
                m = std::sqrt (power (rng));
                if (step > 0.0f)
                    m = step * std::round (m / step);
            }
            for (int i = 5; i < n; i += 37)
                magns[(size_t) i] = 50.0f; // partials
            if (n > 100)
                std::fill (magns.begin() + 60, magns.begin() + 90, 0.5f);

            NoiseFloorEstimator estimator;
            estimator.prepare();
            std::vector<float> floor ((size_t) n, -1.0f);
            estimator.estimate (magns.data(), n, floor.data());
            const auto expected = naiveFloor (magns);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (floor[(size_t) i], expected[(size_t) i], 1e-5f * (1.0f + expected[(size_t) i])) << "bin " << i;
        }
}
