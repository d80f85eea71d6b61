#pragma once

#include <vector>

namespace vk
{
// Scores of an estimated signal against its truth, over the samples [first, last).
// Every function returns a finite number: an empty range or a silent truth gives 0 dB or
// a ratio of 0, a perfect estimate is capped at +200 dB.
namespace SeparationMetrics
{
// Scale-invariant SDR: alpha = <estimate, truth> / |truth|^2,
// 10 log10 (|alpha truth|^2 / |alpha truth - estimate|^2).
double siSdr (const std::vector<float>& estimate, const std::vector<float>& truth, int first, int last);

// Plain SDR: 10 log10 (|truth|^2 / |truth - estimate|^2).
double sdr (const std::vector<float>& estimate, const std::vector<float>& truth, int first, int last);

// The error energy relative to the reference's, in dB: 10 log10 (|estimate - reference|^2 / |reference|^2).
double residualDB (const std::vector<float>& estimate, const std::vector<float>& reference, int first,
                   int last);

// The share of the truth's energy that the estimate keeps along the truth: the energy of the
// estimate's projection on the truth over the truth's energy, alpha^2.
double projectedEnergyRatio (const std::vector<float>& estimate, const std::vector<float>& truth, int first,
                             int last);

// alpha itself, <estimate, truth> / |truth|^2: the truth's energy weighted by the gains the
// estimate applies to it. For a stem made by per-bin gains u in [0, 1] the energy the stem
// keeps of its truth lies between alpha^2 and alpha (equal to alpha for gains of 0 or 1).
double correlatedEnergyRatio (const std::vector<float>& estimate, const std::vector<float>& truth, int first,
                              int last);

inline constexpr double maxDB = 200.0;

double ratioToDB (double numerator, double denominator);
} // namespace SeparationMetrics
} // namespace vk
