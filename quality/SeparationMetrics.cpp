#include "quality/SeparationMetrics.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
struct Sums
{
    double truth = 0.0;  // |s|^2
    double cross = 0.0;  // <estimate, s>
    double error = 0.0;  // |s - estimate|^2
};

Sums accumulate (const std::vector<float>& estimate, const std::vector<float>& truth, int first, int last)
{
    Sums s;
    const int end = std::min ({ last, (int) estimate.size(), (int) truth.size() });
    for (int i = std::max (0, first); i < end; ++i)
    {
        const double e = estimate[(size_t) i], t = truth[(size_t) i];
        s.truth += t * t;
        s.cross += e * t;
        s.error += (t - e) * (t - e);
    }
    return s;
}
} // namespace

double SeparationMetrics::ratioToDB (double numerator, double denominator)
{
    if (numerator <= 0.0)
        return denominator <= 0.0 ? 0.0 : -maxDB;
    if (denominator <= 0.0)
        return maxDB;
    return std::clamp (10.0 * std::log10 (numerator / denominator), -maxDB, maxDB);
}

double SeparationMetrics::siSdr (const std::vector<float>& estimate, const std::vector<float>& truth, int first,
                                 int last)
{
    const auto s = accumulate (estimate, truth, first, last);
    if (s.truth <= 0.0)
        return 0.0;
    const double alpha = s.cross / s.truth;
    if (alpha == 0.0)
        return -maxDB; // nothing of the truth, silence included
    // A second pass rather than the expanded sum, which cancels badly for near-perfect estimates.
    double distortion = 0.0;
    const int end = std::min ({ last, (int) estimate.size(), (int) truth.size() });
    for (int i = std::max (0, first); i < end; ++i)
    {
        const double d = alpha * truth[(size_t) i] - estimate[(size_t) i];
        distortion += d * d;
    }
    return ratioToDB (alpha * alpha * s.truth, distortion);
}

double SeparationMetrics::sdr (const std::vector<float>& estimate, const std::vector<float>& truth, int first, int last)
{
    const auto s = accumulate (estimate, truth, first, last);
    return ratioToDB (s.truth, s.error);
}

double SeparationMetrics::residualDB (const std::vector<float>& estimate, const std::vector<float>& reference,
                                      int first, int last)
{
    const auto s = accumulate (estimate, reference, first, last);
    return ratioToDB (s.error, s.truth);
}

double SeparationMetrics::projectedEnergyRatio (const std::vector<float>& estimate, const std::vector<float>& truth,
                                                int first, int last)
{
    const auto s = accumulate (estimate, truth, first, last);
    if (s.truth <= 0.0)
        return 0.0;
    const double alpha = s.cross / s.truth;
    return alpha * alpha;
}

double SeparationMetrics::correlatedEnergyRatio (const std::vector<float>& estimate, const std::vector<float>& truth,
                                                 int first, int last)
{
    const auto s = accumulate (estimate, truth, first, last);
    return s.truth <= 0.0 ? 0.0 : s.cross / s.truth;
}
} // namespace vk
