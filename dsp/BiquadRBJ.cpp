#include "dsp/BiquadRBJ.h"

#include <cmath>

namespace vk
{
BiquadRBJ::Coeffs BiquadRBJ::computeCoeffs (Type type, float sampleRate, float cutoffFreq, float qFactor)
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

    double b0, b1, b2;
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cosW;
    const double a2 = 1.0 - alpha;

    if (type == Type::lowPass)
    {
        b0 = oneMinusCos / 2.0;
        b1 = oneMinusCos;
        b2 = oneMinusCos / 2.0;
    }
    else
    {
        b0 = onePlusCos / 2.0;
        b1 = -onePlusCos;
        b2 = onePlusCos / 2.0;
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
