#pragma once

#include <complex>

namespace vk
{
// Vectorised logarithm and exponential over whole buffers, four floats at a time through
// SLEEF's SSE entry points (1.0-ulp variants). Those dispatch at run time to the best
// 128-bit code the CPU has, so the module keeps running on baseline x86-64. The dB
// mappings of the spectral path spent one libm call per bin here.
//
// Every element goes through the same vector code, the tail included (padded), so a value
// gives the same result wherever it sits in a buffer. Allocation-free, audio-thread safe.
namespace VectorMath
{
    // v[i] = log(v[i]) with logf's special values: log(0) = -inf, negative or NaN gives NaN.
    void log (float* values, int count);
    // v[i] = exp(v[i]): 0 for very negative, +inf for large, NaN stays NaN.
    void exp (float* values, int count);

    // Amplitude to a position on a dB range: max(0, (20 log10|x| - lo) * invRange), and 0
    // for |x| < zeroThreshold. NaN stays NaN. (Scale's dB row.) The dB mappings use the
    // cheaper 3.5-ulp base-2 functions: errors below 1e-4 dB, far below anything audible.
    void ampToDBPosition (float* values, int count, float lo, float invRange, float zeroThreshold);
    // The inverse: max(0, 10^((lo + y (hi - lo)) / 20)), where NaN gives 0. (Scale's dBInv row.)
    void dbPositionToAmp (float* values, int count, float lo, float hi);

    // out[i] = |in[i]| as the square root of the float sum of squares (within 1.5 ulp of
    // hypotf). Squares overflow above about 1.8e19 (giving +inf) and flush to zero below
    // about 1e-19: far outside the levels of audio spectra.
    void magnitudes (const std::complex<float>* in, float* out, int count);
} // namespace VectorMath
} // namespace vk
