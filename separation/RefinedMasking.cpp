#include "separation/RefinedMasking.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr float defaultThresholdDB = -100.0f;
// Every 10 dB of threshold above the default moves the decision by half a unit of the logistic
// scale (about a factor 1.65 in the odds): 0 dB asks five units more of a partial, -120 dB one
// unit less.
constexpr float biasPerThresholdDB = 0.05f;
} // namespace

float RefinedMasking::biasForThreshold (float dB) noexcept
{
    return -biasPerThresholdDB * (std::clamp (dB, -120.0f, 0.0f) - defaultThresholdDB);
}

void RefinedMasking::prepare (const ProcessSpec& spec)
{
    const auto n = (size_t) std::max (spec.numBins(), 1);
    features.prepare (spec);
    network.prepare (spec);
    lastMask.assign (n, 0.0f);
    lastMagns.assign (n, 0.0f);
    reset();
}

void RefinedMasking::reset() noexcept
{
    features.reset();
    std::fill (lastMask.begin(), lastMask.end(), 0.0f);
    std::fill (lastMagns.begin(), lastMagns.end(), 0.0f);
    lastBins = 0;
}

void RefinedMasking::process (std::vector<std::complex<float>>* spectrum, const std::vector<float>& magns,
                              std::vector<float>* mask) noexcept
{
    const int n = (int) std::min ({ spectrum->size(), magns.size(), lastMask.size() });
    features.push (spectrum->data(), magns.data(), n);

    // The frame that comes out is the one the features describe.
    const auto* centre = features.centreSpectrum();
    std::copy_n (centre, n, spectrum->begin());

    mask->resize ((size_t) n);
    network.compute (features, biasForThreshold (thresholdDB), mask->data());
    // The two lowest bins (DC and about 22 Hz at the frame size of any rate) hold rumble and the
    // window's leakage of DC, never a partial this frame could resolve.
    for (int k = 0; k < std::min (2, n); ++k)
        (*mask)[(size_t) k] = 0.0f;

    std::copy_n (mask->begin(), n, lastMask.begin());
    const float* __restrict x = reinterpret_cast<const float*> (centre);
    float* __restrict m = lastMagns.data();
    for (int k = 0; k < n; ++k)
        m[k] = std::sqrt (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    lastBins = n;
}

void RefinedMasking::amps (std::vector<float>* out, bool harmonic) const noexcept
{
    out->resize ((size_t) lastBins);
    for (size_t k = 0; k < out->size(); ++k)
    {
        const float share = harmonic ? lastMask[k] : 1.0f - lastMask[k];
        (*out)[k] = std::sqrt (std::max (share, 0.0f)) * lastMagns[k];
    }
}

void RefinedMasking::getHarmonicAmps (std::vector<float>* out) const noexcept
{
    amps (out, true);
}

void RefinedMasking::getKetraAmps (std::vector<float>* out) const noexcept
{
    amps (out, false);
}
} // namespace vk
