#pragma once

#include <complex>
#include <vector>

namespace vk
{
// Half spectra: magnitudes and frame sizes.
namespace SpectrumMath
{
    // |z| per bin, the bits of std::abs.
    void complexToMagn (std::vector<float>* magns, const std::vector<std::complex<float>>& spectrum);

    // The power of two nearest to n in linear distance, ties upward; 0 for n <= 0.
    int nearestPowerOfTwo (int n);
} // namespace SpectrumMath
} // namespace vk
