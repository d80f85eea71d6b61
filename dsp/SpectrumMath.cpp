#include "dsp/SpectrumMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vk
{
namespace
{
constexpr float twoPiF = 6.2831855f;
constexpr double twoPiD = 6.283185307;
} // namespace

namespace
{
// std::fmod (x, m) for x >= 0, exactly, without the libm call that dominated phase
// unwrapping; invM is 1 / (double) m. While x / m stays below 2^29, the truncated x * invM
// is at most one away from its floor, so one correction step suffices, and both k * m and
// x - k * m are exact in double (24-bit operands): the remainder is the exact one fmod
// returns. Larger quotients, a modulus that is not positive, and values that are not
// finite take std::fmod.
inline float fmodNonNegative (float x, float m, double invM)
{
    if (x < m)
        return x; // also keeps the sign of -0

    const double xd = x;
    const double md = m;
    if (! (m > 0.0f) || ! (xd < md * 536870912.0))
        return std::fmod (x, m);

    const auto k = (double) (int64_t) (xd * invM); // truncation is floor here
    double r = xd - k * md;
    if (r < 0.0)
        r += md;
    else if (r >= md)
        r -= md;
    return (float) r;
}

inline float fmodNegative (float x, float m, double invM)
{
    if (x >= 0.0f)
        return fmodNonNegative (x, m, invM);
    return m - fmodNonNegative (-x, m, invM);
}

// condition ? a : b through a bit mask. The choices below depend on the random signs and
// fractions of phases; as branches they were mispredicted about once per bin.
inline float selectFloat (bool condition, float a, float b)
{
    uint32_t bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof (float));
    std::memcpy (&bitsB, &b, sizeof (float));
    const uint32_t mask = 0u - (uint32_t) condition;
    const uint32_t bits = (bitsA & mask) | (bitsB & ~mask);
    float result;
    std::memcpy (&result, &bits, sizeof (float));
    return result;
}

// x modulo 2 pi, rounded towards minus infinity: x for x in [0, 2 pi), 2 pi - fmod (-x, 2 pi)
// below 0. The phases of a spectrum lie within a turn, where the sign
// alone decides.
inline float wrapTurn (float x)
{
    constexpr double invTwoPi = 1.0 / (double) twoPiF;
    if (std::fabs (x) < twoPiF)
        return selectFloat (x >= 0.0f, x, twoPiF - (-x));
    return fmodNegative (x, twoPiF, invTwoPi);
}

// The smallest phase + k 2 pi at or above the reference, for a phase below it.
inline float nextPhaseAbove (float phase, float reference)
{
    const float next = reference - wrapTurn (reference) + wrapTurn (phase);
    return selectFloat (next < reference, (float) ((double) next + twoPiD), next);
}

// Unwrapping is a chain: each step starts from reference - wrapTurn (reference),
// the multiple of 2 pi at or below the value the step before produced. That value lies
// within about a turn of the previous multiple, so the multiple is carried from step to
// step (exact in double), checked against the new value and at most once corrected. The
// chain then holds a few additions instead of a division and its conversions.
class TurnBase
{
public:
    explicit TurnBase (float x) { reset (x); }

    // reference - wrapTurn (reference), rounded to float as that subtraction is.
    float get() const { return exact ? (float) multiple : base; }

    // From scratch, for a value not reached by a step.
    void reset (float x)
    {
        if (x >= 0.0f && x < twoPiF)
        {
            multiple = 0.0; // fmod is x itself, x - x is +0
            exact = true;
        }
        else if (x >= twoPiF && (double) x < exactLimit)
        {
            // x - fmod (x, 2 pi) is an exact multiple of 2 pi below 2^29 turns.
            multiple = (double) x - (double) wrapTurn (x);
            exact = true;
        }
        else
        {
            base = x - wrapTurn (x);
            exact = false;
        }
    }

    // x is the next reference, expected a turn further when turned is 1.
    void step (float x, int turned)
    {
        const double guess = multiple + turns[turned];

        // From 2 pi up, x and every multiple of 2 pi are multiples of the last bit of 2 pi,
        // so a remainder that ends in [0, 2 pi) is exact: it is fmod's own, and the guess,
        // corrected, is the multiple.
        if (exact && x >= twoPiF && (double) x < exactLimit)
        {
            double r = (double) x - guess;
            double m = guess;
            if (r < 0.0)
            {
                r += twoPiAsDouble;
                m -= twoPiAsDouble;
            }
            else if (r >= twoPiAsDouble)
            {
                r -= twoPiAsDouble;
                m += twoPiAsDouble;
            }

            if (r >= 0.0 && r < twoPiAsDouble)
            {
                multiple = m;
                return;
            }
        }
        reset (x);
    }

private:
    static constexpr double twoPiAsDouble = (double) twoPiF;
    static constexpr double exactLimit = twoPiAsDouble * 536870912.0;
    static constexpr double turns[2] = { 0.0, twoPiAsDouble };

    double multiple = 0.0; // while exact
    float base = 0.0f;     // otherwise
    bool exact = true;
};
} // namespace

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

void SpectrumMath::unwrapPhases (std::vector<float>* phases, bool wrapFirst)
{
    if (phases->empty())
        return;

    float reference = (*phases)[0];
    if (wrapFirst && reference < 0.0f)
        reference = wrapTurn (reference);

    // The steps of nextPhaseAbove, with the turn added through a table rather than a
    // branch: whether a turn is needed depends on the random phase.
    static constexpr double turnSteps[2] = { 0.0, twoPiD };
    TurnBase turnBase (reference);
    for (auto& p : *phases)
    {
        if (p < reference)
        {
            const float next = turnBase.get() + wrapTurn (p);
            const int turned = next < reference ? 1 : 0;
            p = (float) ((double) next + turnSteps[turned]);
            turnBase.step (p, turned);
        }
        else
        {
            turnBase.reset (p);
        }
        reference = p;
    }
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
