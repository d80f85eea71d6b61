#include "dsp/BiquadRBJ.h"

#include "dsp/FilterRBJ.h"

#include <cmath>

BiquadRBJ::Coeffs BiquadRBJ::computeCoeffs (int type, float sampleRate, float cutoffFreq, float qFactor)
{
    const double twoPi = 6.2831855f;

    // Written so that NaN settings fall to the lower bound.
    const double normalized = (double) cutoffFreq / (double) sampleRate;
    double w;
    if (normalized >= minNormalizedCutoff && normalized <= maxNormalizedCutoff)
        w = twoPi * cutoffFreq / sampleRate;
    else
        w = twoPi * (normalized > maxNormalizedCutoff ? maxNormalizedCutoff : minNormalizedCutoff);

    const float q = qFactor >= minQFactor ? qFactor : minQFactor;

    const float omega = (float) w;
    const float sinW = std::sin (omega);
    const float cosW = std::cos (omega);
    const float alpha = (float) ((double) sinW / (2.0 * (double) q));

    float b0, b1, b2, a0, a1, a2;

    // Every type but the shelves shares this denominator.
    a0 = 1.0f + alpha;
    a1 = -2.0f * cosW;
    a2 = 1.0f - alpha;

    switch (type)
    {
        case FilterRBJ::LOW_PASS:
            b0 = (1.0f - cosW) / 2.0f;
            b1 = 1.0f - cosW;
            b2 = (1.0f - cosW) / 2.0f;
            break;
        case FilterRBJ::HIGH_PASS:
            b0 = (1.0f + cosW) / 2.0f;
            b1 = -(1.0f + cosW);
            b2 = (1.0f + cosW) / 2.0f;
            break;
        case FilterRBJ::BAND_PASS_SKIRT:
            b0 = sinW / 2.0f;
            b1 = 0.0f;
            b2 = -sinW / 2.0f;
            break;
        case FilterRBJ::BAND_PASS_PEAK:
            b0 = alpha;
            b1 = 0.0f;
            b2 = -alpha;
            break;
        case FilterRBJ::NOTCH:
            b0 = 1.0f;
            b1 = -2.0f * cosW;
            b2 = 1.0f;
            break;
        case FilterRBJ::ALL_PASS:
            b0 = 1.0f - alpha;
            b1 = -2.0f * cosW;
            b2 = 1.0f + alpha;
            break;
        case FilterRBJ::PEAKING_EQ:
            b0 = 1.0f + alpha;
            b1 = -2.0f * cosW;
            b2 = 1.0f - alpha;
            break;
        case FilterRBJ::LOW_SHELF:
        case FilterRBJ::HIGH_SHELF:
        {
            // At 0 dB gain (A = 1) both shelves reduce to the same unit filter.
            const float sinOverQ = sinW / q;
            b0 = a0 = 2.0f + sinOverQ;
            b1 = a1 = -4.0f * cosW;
            b2 = a2 = 2.0f - sinOverQ;
            break;
        }
        default:
            return {};
    }

    Coeffs c;
    c.b0 = b0 / a0;
    c.b1 = b1 / a0;
    c.b2 = b2 / a0;
    c.a1 = a1 / a0;
    c.a2 = a2 / a0;
    return c;
}
