#pragma once

namespace vk
{
// One RBJ-cookbook biquad section in direct form I: the coefficients normalised by a0 and
// the four delay elements. The filters share it, so that their block and per-sample forms
// run exactly the same arithmetic.
//
// Coefficients and delay elements are double precision; samples come in and go out as float.
// At low cutoffs (the wet-band limit starts at 20 Hz, 4.5e-4 of the sample rate at 44.1 kHz)
// the poles sit so close to z = 1 that rounding in the recursion is amplified by about
// 1 / w^2: in single precision the crossover's bands would sum to the all-pass only within
// -65 dB. In double the same amplification stays far below the float output's own rounding.
namespace BiquadRBJ
{
    // The cookbook responses the signal path uses: the two halves of a crossover.
    enum class Type
    {
        lowPass,
        highPass
    };

    struct Coeffs
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    struct Memory
    {
        double y1 = 0.0, y2 = 0.0, x1 = 0.0, x2 = 0.0;
    };

    // The cookbook coefficients of a type, divided by a0. The cutoff used is kept within
    // [minNormalizedCutoff, maxNormalizedCutoff] x sampleRate and the quality factor at or
    // above minQFactor, so that any setting gives a stable section.
    Coeffs computeCoeffs (Type type, float sampleRate, float cutoffFreq, float qFactor);

    // At 0.5 the section degenerates (sin w = 0) and above it becomes unstable; close to it
    // the poles approach the unit circle. 0.46 keeps every value the plug-in reaches at
    // 44.1 kHz and above as set (20000 Hz is 0.4535 x 44100) and the poles at a radius of
    // at most 0.84 for Q 0.707.
    constexpr double maxNormalizedCutoff = 0.46;
    // Keeps zero, negative and NaN cutoffs or sample rates harmless. Down here (0.19 Hz at
    // 192 kHz) the double coefficients still keep the poles apart from z = 1, so the section
    // stays stable and accurate.
    constexpr double minNormalizedCutoff = 1.0e-6;
    constexpr float minQFactor = 1.0e-3f;

    // One step of the recursion in double; the caller rounds to float where a sample leaves
    // the filter.
    inline double processSample (const Coeffs& c, Memory& m, double x) noexcept
    {
        const double y = c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    }
} // namespace BiquadRBJ
} // namespace vk
