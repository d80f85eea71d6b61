#include "dsp/BiquadRBJ.h"

#include "dsp/FilterRBJ.h"

#include <cmath>

namespace vk
{
BiquadRBJ::Coeffs BiquadRBJ::computeCoeffs (int type, float sampleRate, float cutoffFreq, float qFactor)
{
    const double pi = 3.141592653589793238463;

    // Written so that NaN settings fall to the lower bound.
    double normalized = (double) cutoffFreq / (double) sampleRate;
    if (! (normalized >= minNormalizedCutoff))
        normalized = minNormalizedCutoff;
    else if (normalized > maxNormalizedCutoff)
        normalized = maxNormalizedCutoff;

    const double q = qFactor >= minQFactor ? (double) qFactor : (double) minQFactor;

    // Everything from the half angle: at low cutoffs 1 - cos w taken as a difference would lose
    // most of its digits, and the low-pass's gain rests on it.
    const double halfW = pi * normalized;
    const double sinHalf = std::sin (halfW);
    const double cosHalf = std::cos (halfW);
    const double sinW = 2.0 * sinHalf * cosHalf;
    const double cosW = (cosHalf - sinHalf) * (cosHalf + sinHalf);
    const double oneMinusCos = 2.0 * sinHalf * sinHalf;
    const double onePlusCos = 2.0 * cosHalf * cosHalf;
    const double alpha = sinW / (2.0 * q);

    double b0, b1, b2, a0, a1, a2;

    // Every type but the shelves shares this denominator.
    a0 = 1.0 + alpha;
    a1 = -2.0 * cosW;
    a2 = 1.0 - alpha;

    switch (type)
    {
        case FilterRBJ::LOW_PASS:
            b0 = oneMinusCos / 2.0;
            b1 = oneMinusCos;
            b2 = oneMinusCos / 2.0;
            break;
        case FilterRBJ::HIGH_PASS:
            b0 = onePlusCos / 2.0;
            b1 = -onePlusCos;
            b2 = onePlusCos / 2.0;
            break;
        case FilterRBJ::BAND_PASS_SKIRT:
            b0 = sinW / 2.0;
            b1 = 0.0;
            b2 = -sinW / 2.0;
            break;
        case FilterRBJ::BAND_PASS_PEAK:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        case FilterRBJ::NOTCH:
            b0 = 1.0;
            b1 = -2.0 * cosW;
            b2 = 1.0;
            break;
        case FilterRBJ::ALL_PASS:
            b0 = 1.0 - alpha;
            b1 = -2.0 * cosW;
            b2 = 1.0 + alpha;
            break;
        case FilterRBJ::PEAKING_EQ:
            b0 = 1.0 + alpha;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha;
            break;
        case FilterRBJ::LOW_SHELF:
        case FilterRBJ::HIGH_SHELF:
        {
            // At 0 dB gain (A = 1) both shelves reduce to the same unit filter.
            const double sinOverQ = sinW / q;
            b0 = a0 = 2.0 + sinOverQ;
            b1 = a1 = -4.0 * cosW;
            b2 = a2 = 2.0 - sinOverQ;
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
} // namespace vk
