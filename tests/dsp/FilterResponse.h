#pragma once

// Test helpers for filter responses: a brute-force DFT of an impulse response and the
// cookbook response evaluated directly in double precision, as independent references.

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace FilterResponse
{
constexpr double pi = 3.14159265358979323846;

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

// The RBJ cookbook biquad of the given type at 0 dB gain, evaluated at freqHz.
inline std::complex<double> rbjResponse (int type, double sampleRate, double cutoff, double q, double freqHz)
{
    const double w0 = 2.0 * pi * cutoff / sampleRate;
    const double cw = std::cos (w0), sw = std::sin (w0);
    const double alpha = sw / (2.0 * q);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;

    switch (type)
    {
        case 0: b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2; break;
        case 1: b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2; break;
        case 2: b0 = q * alpha; b1 = 0; b2 = -q * alpha; break;
        case 3: b0 = alpha; b1 = 0; b2 = -alpha; break;
        case 4: b0 = 1; b1 = -2 * cw; b2 = 1; break;
        case 5: b0 = 1 - alpha; b1 = -2 * cw; b2 = 1 + alpha; break;
        default: break; // peaking and shelves at 0 dB: numerator equals denominator
    }

    if (type <= 5)
    {
        a0 = 1 + alpha;
        a1 = -2 * cw;
        a2 = 1 - alpha;
    }
    else
    {
        b0 = a0 = 1;
        b1 = a1 = 0;
        b2 = a2 = 0;
    }

    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * freqHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

// Log-spaced frequencies from lo to hi.
inline std::vector<double> logFrequencies (double lo, double hi, int count)
{
    std::vector<double> f ((size_t) count);
    for (int i = 0; i < count; ++i)
        f[(size_t) i] = lo * std::pow (hi / lo, (double) i / (double) (count - 1));
    return f;
}
} // namespace FilterResponse
