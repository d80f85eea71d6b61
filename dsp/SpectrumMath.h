#pragma once

#include <complex>
#include <vector>

namespace vk
{
// Half spectra: magnitudes, phase unwrapping and frame sizes.
class SpectrumMath
{
public:
    SpectrumMath() = delete;

    // |z| per bin, the bits of std::abs.
    static void complexToMagn (std::vector<float>* magns, const std::vector<std::complex<float>>& spectrum);

    // Wraps the first phase into [0, 2 pi) if asked, then raises every phase that lies below its
    // predecessor by whole turns.
    static void unwrapPhases (std::vector<float>* phases, bool wrapFirst);

    // The power of two nearest to n in linear distance, ties upward; 0 for n <= 0.
    static int nearestPowerOfTwo (int n);
};
} // namespace vk
