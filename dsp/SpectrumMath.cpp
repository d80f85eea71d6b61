#include "dsp/SpectrumMath.h"

#include <algorithm>
#include <cmath>

namespace vk
{
void SpectrumMath::complexToMagn (std::vector<float>* magns, const std::vector<std::complex<float>>& spectrum)
{
    magns->resize (spectrum.size());
    const size_t n = spectrum.size();
    const float* z = reinterpret_cast<const float*> (spectrum.data());
    float* out = magns->data();

    // The same bits as std::abs: the C library's float hypot is the double square root of
    // the (exact) double sum of squares, rounded once to float. Written out, the loop
    // vectorises instead of calling hypotf per bin.
    int nans = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double re = z[2 * i];
        const double im = z[2 * i + 1];
        const auto m = (float) std::sqrt (re * re + im * im);
        out[i] = m;
        nans |= m != m;
    }

    // Only infinity beside NaN differs (hypot says infinity); such input is rare enough
    // for a second pass.
    if (nans != 0)
        for (size_t i = 0; i < n; ++i)
            if (std::isnan (out[i]))
                out[i] = std::abs (spectrum[i]);
}

int SpectrumMath::nearestPowerOfTwo (int n)
{
    if (n <= 0)
        return 0;

    const double l = std::log2 ((double) n);
    const int lower = (int) std::pow (2.0, std::floor (l));
    const int upper = (int) std::pow (2.0, std::ceil (l));

    return std::abs (n - lower) >= std::abs (n - upper) ? upper : lower;
}
} // namespace vk
