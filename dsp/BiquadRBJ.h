#pragma once

// One RBJ-cookbook biquad section in direct form I: the coefficients normalised by a0 and
// the four delay elements. The filter classes share it, so that their block and per-sample
// forms run exactly the same arithmetic.
class BiquadRBJ
{
public:
    BiquadRBJ() = delete;

    struct Coeffs
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    struct Memory
    {
        float y1 = 0.0f, y2 = 0.0f, x1 = 0.0f, x2 = 0.0f;
    };

    // The cookbook coefficients of a FilterRBJ::Type, divided by a0. The cutoff used is kept
    // within [minNormalizedCutoff, maxNormalizedCutoff] x sampleRate and the quality factor
    // at or above minQFactor, so that any setting gives a stable section. An unknown type
    // gives the identity.
    static Coeffs computeCoeffs (int type, float sampleRate, float cutoffFreq, float qFactor);

    // At 0.5 the section degenerates (sin w = 0) and above it becomes unstable; close to it
    // the poles approach the unit circle. 0.46 keeps every value the plug-in reaches at
    // 44.1 kHz and above as set (20000 Hz is 0.4535 x 44100) and the poles at a radius of
    // at most 0.84 for Q 0.707.
    static constexpr double maxNormalizedCutoff = 0.46;
    // Below this, single-precision coefficients can no longer keep the poles inside the
    // unit circle; it also keeps zero, negative and NaN cutoffs or sample rates harmless.
    static constexpr double minNormalizedCutoff = 1.0e-4;
    static constexpr float minQFactor = 1.0e-3f;

    static inline float processSample (const Coeffs& c, Memory& m, float x) noexcept
    {
        const float y = c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2;
        m.x2 = m.x1;
        m.x1 = x;
        m.y2 = m.y1;
        m.y1 = y;
        return y;
    }
};
