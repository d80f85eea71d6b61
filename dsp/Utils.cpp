#include "dsp/Utils.h"

#include "dsp/ParamSmoother.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr double silenceThreshold = 1e-15;
constexpr float twoPiF = 6.2831855f;
constexpr float piF = 3.14159265f;
constexpr double twoPiD = 6.283185307;
constexpr float findMaxStart = -1e15f;

// Two-operand passes run over the first vector; a shorter second one only shortens the pass.
template <typename A, typename B>
size_t pairLength (const A& a, const B& b)
{
    return std::min (a.size(), b.size());
}

bool sameBits (float a, float b)
{
    uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}
} // namespace

//==============================================================================
// Filling, copying and resizing

void Utils::fillZero (std::vector<float>* buf)
{
    std::fill (buf->begin(), buf->end(), 0.0f);
}

void Utils::fillZero (std::vector<std::complex<float>>* buf)
{
    std::fill (buf->begin(), buf->end(), std::complex<float> (0.0f, 0.0f));
}

void Utils::fillZero (std::vector<int>* buf)
{
    std::fill (buf->begin(), buf->end(), 0);
}

void Utils::fillZero (std::vector<float>* buf, int count)
{
    const auto n = (size_t) std::max (0, count);
    std::fill (buf->begin(), buf->begin() + (std::ptrdiff_t) std::min (n, buf->size()), 0.0f);
}

void Utils::fillValue (std::vector<float>* buf, float value)
{
    std::fill (buf->begin(), buf->end(), value);
}

void Utils::resizeFillZeros (std::vector<float>* buf, int newSize)
{
    buf->resize ((size_t) std::max (0, newSize), 0.0f);
}

void Utils::append (std::vector<float>* buf, const float* src, int count)
{
    if (count > 0)
        buf->insert (buf->end(), src, src + count);
}

void Utils::copyBuf (float* dst, const float* src, int count)
{
    if (count > 0)
        std::memmove (dst, src, (size_t) count * sizeof (float));
}

void Utils::insertValues (std::vector<float>* buf, int pos, int count, float value)
{
    if (count > 0)
        buf->insert (buf->begin() + pos, (size_t) count, value);
}

void Utils::removeValuesCyclic (std::vector<float>* buf, int endPos, int count)
{
    const int length = (int) buf->size();

    if ((unsigned int) count >= (unsigned int) length)
    {
        buf->clear();
        return;
    }

    if (endPos < 0)
        endPos += length;

    const int n = length - count;
    std::vector<float> result ((size_t) n);

    int s = endPos + 1;
    int w = endPos + 1 - count;
    while (w < 0)
        w += n;

    for (int i = 0; i < n; ++i)
    {
        result[(size_t) (w % n)] = (*buf)[(size_t) (s % length)];
        ++s;
        ++w;
    }

    buf->swap (result);
}

void Utils::reverse (std::vector<float>* buf)
{
    std::reverse (buf->begin(), buf->end());
}

//==============================================================================
// Element-wise arithmetic

void Utils::addBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] += b[i];
}

void Utils::addBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] += b[i];
}

void Utils::addBuffers (std::vector<float>* out, const std::vector<float>& a, const std::vector<float>& b)
{
    out->resize (a.size());
    const auto n = pairLength (a, b);
    for (size_t i = 0; i < n; ++i)
        (*out)[i] = a[i] + b[i];
}

void Utils::substractBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] -= b[i];
}

void Utils::substractBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] -= b[i];
}

void Utils::multBuffers (std::vector<float>* a, const std::vector<float>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] *= b[i];
}

void Utils::multBuffers (std::vector<std::complex<float>>* spectrum, const std::vector<float>& gains)
{
    const auto n = pairLength (*spectrum, gains);
    for (size_t i = 0; i < n; ++i)
        (*spectrum)[i] *= gains[i];
}

void Utils::multBuffers (std::vector<std::complex<float>>* a, const std::vector<std::complex<float>>& b)
{
    const auto n = pairLength (*a, b);
    for (size_t i = 0; i < n; ++i)
        (*a)[i] *= b[i];
}

void Utils::multValue (std::vector<float>* buf, float factor)
{
    for (auto& x : *buf)
        x *= factor;
}

void Utils::multValue (std::vector<std::complex<float>>* buf, float factor)
{
    for (auto& z : *buf)
        z *= factor;
}

void Utils::computeOpposite (std::vector<float>* buf)
{
    for (auto& x : *buf)
        x = 1.0f - x;
}

void Utils::computeNormOpposite (std::vector<float>* buf)
{
    computeOpposite (buf);
}

void Utils::computeSquareConjugate (std::vector<std::complex<float>>* buf)
{
    for (auto& z : *buf)
        z = std::complex<float> (z.real() * z.real() + z.imag() * z.imag(), 0.0f);
}

void Utils::clipMin (std::vector<float>* buf, float floor)
{
    for (auto& x : *buf)
        x = std::max (x, floor);
}

void Utils::clipMax (std::vector<float>* buf, float ceiling)
{
    for (auto& x : *buf)
        x = std::min (x, ceiling);
}

void Utils::applyGain (const std::vector<float>& input, std::vector<float>* output, ParamSmoother* smoother)
{
    const auto n = pairLength (input, *output);

    if (smoother == nullptr)
    {
        std::copy (input.begin(), input.begin() + (std::ptrdiff_t) n, output->begin());
        return;
    }

    const float* in = input.data();
    float* out = output->data();
    for (size_t i = 0; i < n; ++i)
    {
        const float previous = smoother->getCurrentValue();
        const float gain = smoother->nextValue();
        out[i] = gain * in[i];

        // A step that returns its own input has reached the smoother's fixed point: every
        // later step returns the same bits, so the rest of the block is a plain product.
        if (sameBits (gain, previous))
        {
            for (++i; i < n; ++i)
                out[i] = gain * in[i];
            return;
        }
    }
}

//==============================================================================
// Reductions and search

float Utils::computeSum (const std::vector<float>& buf)
{
    float sum = 0.0f;
    for (auto x : buf)
        sum += x;
    return sum;
}

float Utils::computeMin (const std::vector<float>& buf)
{
    if (buf.empty())
        return 0.0f;
    return *std::min_element (buf.begin(), buf.end());
}

float Utils::computeMax (const std::vector<float>& buf)
{
    if (buf.empty())
        return 0.0f;
    return *std::max_element (buf.begin(), buf.end());
}

int Utils::findMaxIndex (const std::vector<float>& buf, int first, int last)
{
    const int length = (int) buf.size();
    if (last >= length)
        last = length - 1;
    if (last < first)
        return -1;

    float best = findMaxStart;
    int index = -1;
    for (int i = first; i <= last; ++i)
    {
        if (buf[(size_t) i] > best)
        {
            best = buf[(size_t) i];
            index = i;
        }
    }
    return index;
}

//==============================================================================
// Decibels, normalised positions and shaping

float Utils::ampToDB (float amp, float threshold, float floorValue)
{
    return std::fabs (amp) > threshold ? ampToDB (amp) : floorValue;
}

void Utils::ampToDB (float* dst, const float* src, int count, float threshold, float floorValue)
{
    for (int i = 0; i < count; ++i)
        dst[i] = ampToDB (src[i], threshold, floorValue);
}

void Utils::ampToDB (std::vector<float>* out, const std::vector<float>& in, float threshold, float floorValue)
{
    out->resize (in.size());
    ampToDB (out->data(), in.data(), (int) in.size(), threshold, floorValue);
}

void Utils::DBToAmp (std::vector<float>* buf)
{
    for (auto& x : *buf)
        x = DBToAmp (x);
}

float Utils::normalizedYTodB (float amp, float minDB, float maxDB)
{
    if ((double) std::fabs (amp) < silenceThreshold)
        return (minDB - minDB) / (maxDB - minDB);
    return (ampToDB (amp) - minDB) / (maxDB - minDB);
}

void Utils::normalizedYTodB (const std::vector<float>& in, float minDB, float maxDB, std::vector<float>* out)
{
    out->resize (in.size());
    const float invRange = 1.0f / (maxDB - minDB);

    for (size_t i = 0; i < in.size(); ++i)
    {
        const float amp = in[i];
        const float dB = (double) std::fabs (amp) < silenceThreshold ? minDB : ampToDB (amp);
        (*out)[i] = (dB - minDB) * invRange;
    }
}

float Utils::normalizedYTodBInv (float pos, float minDB, float maxDB)
{
    return DBToAmp (pos * (maxDB - minDB) + minDB);
}

float Utils::applyGamma (float t, float gamma)
{
    const double td = t;
    return (float) (td / ((1.0 / (double) gamma - 2.0) * (1.0 - td) + 1.0));
}

float Utils::normalize (float value, float minValue, float maxValue)
{
    const float range = maxValue - minValue;
    if (range == 0.0f)
        return 0.0f;
    return (value - minValue) / range;
}

void Utils::normalize (std::vector<float>* buf, float minValue, float maxValue)
{
    for (auto& x : *buf)
        x = normalize (x, minValue, maxValue);
}

void Utils::normalize (std::vector<float>* buf)
{
    normalize (buf, computeMin (*buf), computeMax (*buf));
}

//==============================================================================
// Spectrum conversions

void Utils::complexToMagn (std::vector<float>* magns, const std::vector<std::complex<float>>& spectrum)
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

void Utils::complexToMagnPhase (std::vector<float>* magns, std::vector<float>* phases,
                                const std::vector<std::complex<float>>& spectrum)
{
    complexToMagn (magns, spectrum);
    phases->resize (spectrum.size());
    for (size_t i = 0; i < spectrum.size(); ++i)
        (*phases)[i] = std::atan2 (spectrum[i].imag(), spectrum[i].real());
}

void Utils::magnPhaseToComplex (std::vector<std::complex<float>>* spectrum,
                                const std::vector<float>& magns, const std::vector<float>& phases)
{
    spectrum->resize (magns.size());
    const auto n = pairLength (magns, phases);
    for (size_t i = 0; i < n; ++i)
        (*spectrum)[i] = std::complex<float> (magns[i] * std::cos (phases[i]), magns[i] * std::sin (phases[i]));
}

void Utils::fillSecondFftHalf (const std::vector<std::complex<float>>& half,
                               std::vector<std::complex<float>>* full)
{
    if (half.empty())
        return;

    const size_t h = half.size();
    full->resize (2 * h);
    std::copy (half.begin(), half.end(), full->begin());

    // Bin h is not taken from the half: it is conjugated in place, as the mirror loop meets it first.
    for (size_t k = 0; k < h; ++k)
        (*full)[h + k] = std::conj ((*full)[h - k]);
}

void Utils::FftIdsToSamplesIds (const std::vector<float>& phases, std::vector<int>* indices)
{
    const size_t n = phases.size();
    indices->assign (n, 0);

    for (size_t j = 1; j < n; ++j)
    {
        double step = (double) phases[j] - (double) phases[j - 1];
        while (step < 0.0)
            step += twoPiD;
        (*indices)[j] = (int) (step * (double) n / twoPiD);
    }
}

//==============================================================================
// Phase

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

// fmod_negative (x, 2 pi). The phases of a spectrum lie within a turn, where the sign
// alone decides.
inline float wrapTurn (float x)
{
    constexpr double invTwoPi = 1.0 / (double) twoPiF;
    if (std::fabs (x) < twoPiF)
        return selectFloat (x >= 0.0f, x, twoPiF - (-x));
    return fmodNegative (x, twoPiF, invTwoPi);
}

// findNextPhase for a phase below the reference.
inline float nextPhaseAbove (float phase, float reference)
{
    const float next = reference - wrapTurn (reference) + wrapTurn (phase);
    return selectFloat (next < reference, (float) ((double) next + twoPiD), next);
}

// Unwrapping is a chain: each step starts from reference - fmod_negative (reference, 2 pi),
// the multiple of 2 pi at or below the value the step before produced. That value lies
// within about a turn of the previous multiple, so the multiple is carried from step to
// step (exact in double), checked against the new value and at most once corrected. The
// chain then holds a few additions instead of a division and its conversions.
class TurnBase
{
public:
    explicit TurnBase (float x) { reset (x); }

    // reference - fmod_negative (reference, 2 pi), rounded to float as that subtraction is.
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

float Utils::fmod_negative (float x, float m)
{
    return fmodNegative (x, m, 1.0 / (double) m);
}

float Utils::princarg (float phase)
{
    return fmod_negative (phase + piF, twoPiF) - piF;
}

void Utils::findNextPhase (float* phase, float reference)
{
    if (reference > *phase)
        *phase = nextPhaseAbove (*phase, reference);
}

void Utils::unwrapPhases (std::vector<float>* phases, bool wrapFirst)
{
    if (phases->empty())
        return;

    float reference = (*phases)[0];
    if (wrapFirst && reference < 0.0f)
        reference = wrapTurn (reference);

    // The steps of findNextPhase, with the turn added through a table rather than a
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

//==============================================================================
// Other operations

void Utils::fillMissingValues (std::vector<float>* values, bool extendEnd, float undefinedValue)
{
    auto& v = *values;
    const int n = (int) v.size();
    if (n == 0)
        return;

    auto isDefined = [undefinedValue] (float x) { return x > undefinedValue; };

    float startValue = undefinedValue;

    if (extendEnd)
    {
        // Hold the outermost defined values flat at both ends.
        int last = n - 1;
        while (last >= 0 && ! isDefined (v[(size_t) last]))
            --last;

        if (last >= 0)
        {
            for (int i = last + 1; i < n; ++i)
                v[(size_t) i] = v[(size_t) last];

            int first = 0;
            while (! isDefined (v[(size_t) first]))
                ++first;
            startValue = v[(size_t) first];
        }
    }

    const float lastOriginal = v[(size_t) (n - 1)];

    int p = 0;
    float fromValue = isDefined (v[0]) ? v[0] : startValue;

    for (;;)
    {
        int q = p + 1;
        while (q < n && ! isDefined (v[(size_t) q]))
            ++q;

        const bool trailing = q >= n;
        const float toValue = trailing ? lastOriginal : v[(size_t) q];
        const int end = trailing ? n : q;

        if (end - p == 1 && fromValue != 0.0f && std::isfinite (fromValue) && std::isfinite (toValue))
        {
            // Neighbouring defined values (most of a noise envelope): with t = 0 the blend
            // below is exactly fromValue, without its division.
            v[(size_t) p] = fromValue;
        }
        else
        {
            for (int i = p; i < end; ++i)
            {
                const float t = (float) (i - p) / (float) (end - p);
                v[(size_t) i] = (float) ((double) t * (double) toValue + (1.0 - (double) t) * (double) fromValue);
            }
        }

        if (trailing)
            break;

        p = q;
        fromValue = v[(size_t) q];
    }
}

void Utils::smooth (std::vector<float>* values, std::vector<float>* prevValues, float factor)
{
    if (! values->empty() && values->size() == prevValues->size())
    {
        for (size_t i = 0; i < values->size(); ++i)
            (*values)[i] = (*values)[i] * (1.0f - factor) + (*prevValues)[i] * factor;
    }

    *prevValues = *values;
}

int Utils::nearestPowerOfTwo (int n)
{
    if (n <= 0)
        return 0;

    const double l = std::log2 ((double) n);
    const int lower = (int) std::pow (2.0, std::floor (l));
    const int upper = (int) std::pow (2.0, std::ceil (l));

    return std::abs (n - lower) >= std::abs (n - upper) ? upper : lower;
}

void Utils::mixParamToCoeffs (float mix, float* first, float* second, float secondAtTop)
{
    if (std::isnan (mix))
        return;

    if (mix <= 0.0f)
    {
        *first = 1.0f;
        *second = 1.0f + mix;
    }
    else
    {
        *first = 1.0f - mix;
        *second = 1.0f + mix * (secondAtTop - 1.0f);
    }
}

bool Utils::segSegIntersect (float segA[2][2], float segB[2][2])
{
    auto ccw = [] (const float* p, const float* q, const float* r)
    {
        return (r[1] - p[1]) * (q[0] - p[0]) > (q[1] - p[1]) * (r[0] - p[0]);
    };

    if (ccw (segA[1], segB[0], segB[1]) == ccw (segA[0], segB[0], segB[1]))
        return false;
    return ccw (segA[0], segA[1], segB[0]) != ccw (segA[0], segA[1], segB[1]);
}

float Utils::trapezoidArea (float a, float b, float h)
{
    return (a + b) * h * 0.5f;
}
