#pragma once

// Test helpers for filter responses: a brute-force DFT of an impulse response, the cookbook
// response evaluated directly, and a long double cookbook section, as independent references.

#include "tests/common/Noise.h"

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace FilterResponse
{
constexpr double pi = 3.14159265358979323846;

// The filters' default quality factor: 0.707 as a float, exactly as they store it (not 1/sqrt 2).
constexpr double defaultQ = 0.707f;

using vktest::whiteNoise;

// Runs a unit impulse followed by zeros through a per-sample process function.
inline std::vector<float> impulseResponse (const std::function<float (float)>& process, int length)
{
    std::vector<float> h ((size_t) length);
    for (int n = 0; n < length; ++n)
        h[(size_t) n] = process (n == 0 ? 1.0f : 0.0f);
    return h;
}

// H(f) = sum h[n] e^(-j w n), by brute force.
inline std::complex<double> dftAt (const std::vector<float>& h, double freqHz, double sampleRate)
{
    const double w = 2.0 * pi * freqHz / sampleRate;
    const std::complex<double> step = std::polar (1.0, -w);
    std::complex<double> rot (1.0, 0.0);
    std::complex<double> sum (0.0, 0.0);
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += (double) h[n] * rot;
        rot *= step;
        if ((n & 1023) == 1023)
            rot = std::polar (1.0, -w * (double) (n + 1)); // keeps the phasor from drifting
    }
    return sum;
}

// The RBJ cookbook coefficients of the given type at 0 dB gain, divided by a0, in long double.
struct Coefficients
{
    long double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

inline Coefficients rbjCoefficients (int type, long double sampleRate, long double cutoff, long double q)
{
    const long double w0 = 2.0L * 3.14159265358979323846264338327950288L * cutoff / sampleRate;
    const long double cw = std::cos (w0), sw = std::sin (w0);
    const long double alpha = sw / (2.0L * q);
    long double b0 = 1, b1 = 0, b2 = 0;

    switch (type)
    {
        case 0: b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2; break;
        case 1: b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2; break;
        case 2: b0 = q * alpha; b1 = 0; b2 = -q * alpha; break;
        case 3: b0 = alpha; b1 = 0; b2 = -alpha; break;
        case 4: b0 = 1; b1 = -2 * cw; b2 = 1; break;
        case 5: b0 = 1 - alpha; b1 = -2 * cw; b2 = 1 + alpha; break;
        default: return {}; // peaking and shelves at 0 dB: numerator equals denominator
    }

    const long double a0 = 1 + alpha;
    return { b0 / a0, b1 / a0, b2 / a0, -2 * cw / a0, (1 - alpha) / a0 };
}

// The RBJ cookbook biquad of the given type at 0 dB gain, evaluated at freqHz.
inline std::complex<double> rbjResponse (int type, double sampleRate, double cutoff, double q, double freqHz)
{
    const Coefficients c = rbjCoefficients (type, sampleRate, cutoff, q);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * freqHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return ((double) c.b0 + (double) c.b1 * z1 + (double) c.b2 * z2) / (1.0 + (double) c.a1 * z1 + (double) c.a2 * z2);
}

// One cookbook section run in long double: with its 64-bit mantissa the rounding that the
// recursion amplifies near z = 1 stays far below anything a float output can show.
class ReferenceBiquad
{
public:
    explicit ReferenceBiquad (const Coefficients& coeffs) : c (coeffs) {}

    long double process (long double x)
    {
        const long double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    Coefficients c;
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Log-spaced frequencies from lo to hi.
inline std::vector<double> logFrequencies (double lo, double hi, int count)
{
    std::vector<double> f ((size_t) count);
    for (int i = 0; i < count; ++i)
        f[(size_t) i] = lo * std::pow (hi / lo, (double) i / (double) (count - 1));
    return f;
}
} // namespace FilterResponse
