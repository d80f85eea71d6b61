#include "dsp/VectorMath.h"

#include <emmintrin.h>
#include <sleef.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vk
{
namespace
{
constexpr float dbPerOctave = 6.0205999f;      // 20 log10 2: dB = log2|x| * dbPerOctave
constexpr float octavesPerDb = 0.16609640f;    // log2(10) / 20: amp = 2^(dB * octavesPerDb)

// Applies op to every group of four; the last, partial group is padded with padValue.
template <typename Op>
void forEachQuad (float* values, int count, float padValue, Op op)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (values + i, op (_mm_loadu_ps (values + i)));

    const int rest = count - i;
    if (rest > 0)
    {
        float tail[4] = { padValue, padValue, padValue, padValue };
        std::memcpy (tail, values + i, sizeof (float) * (size_t) rest);
        _mm_storeu_ps (tail, op (_mm_loadu_ps (tail)));
        std::memcpy (values + i, tail, sizeof (float) * (size_t) rest);
    }
}
} // namespace

void VectorMath::log (float* values, int count)
{
    forEachQuad (values, count, 1.0f, [] (__m128 x) { return Sleef_logf4_u10 (x); });
}

void VectorMath::exp (float* values, int count)
{
    forEachQuad (values, count, 0.0f, [] (__m128 x) { return Sleef_expf4_u10 (x); });
}

void VectorMath::ampToDBPosition (float* values, int count, float lo, float invRange, float zeroThreshold)
{
    const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 factor = _mm_set1_ps (dbPerOctave);
    const __m128 loV = _mm_set1_ps (lo);
    const __m128 r = _mm_set1_ps (invRange);
    const __m128 thr = _mm_set1_ps (zeroThreshold);
    const __m128 zero = _mm_setzero_ps();

    forEachQuad (values, count, 1.0f, [&] (__m128 x) {
        const __m128 a = _mm_and_ps (x, absMask);
        const __m128 tiny = _mm_cmplt_ps (a, thr);
        // Tiny values take log(1) instead, so that no -inf meets a zero invRange.
        const __m128 safe = _mm_or_ps (_mm_andnot_ps (tiny, a), _mm_and_ps (tiny, _mm_set1_ps (1.0f)));
        __m128 y = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (Sleef_log2f4_u35 (safe), factor), loV), r);
        y = _mm_andnot_ps (_mm_cmplt_ps (y, zero), y); // negative to 0, NaN kept
        return _mm_andnot_ps (tiny, y);
    });
}

void VectorMath::magnitudes (const std::complex<float>* in, float* out, int count)
{
    const auto* z = reinterpret_cast<const float*> (in);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 a = _mm_loadu_ps (z + 2 * i);     // re0 im0 re1 im1
        const __m128 b = _mm_loadu_ps (z + 2 * i + 4); // re2 im2 re3 im3
        const __m128 a2 = _mm_mul_ps (a, a);
        const __m128 b2 = _mm_mul_ps (b, b);
        const __m128 re = _mm_shuffle_ps (a2, b2, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps (a2, b2, _MM_SHUFFLE (3, 1, 3, 1));
        _mm_storeu_ps (out + i, _mm_sqrt_ps (_mm_add_ps (re, im)));
    }
    for (; i < count; ++i)
    {
        const float re = z[2 * i], im = z[2 * i + 1];
        out[i] = std::sqrt (re * re + im * im);
    }
}

void VectorMath::dbPositionToAmp (float* values, int count, float lo, float hi)
{
    const __m128 loV = _mm_set1_ps (lo);
    const __m128 range = _mm_set1_ps (hi - lo);
    const __m128 factor = _mm_set1_ps (octavesPerDb);
    const __m128 zero = _mm_setzero_ps();

    forEachQuad (values, count, 0.0f, [&] (__m128 y) {
        const __m128 dB = _mm_add_ps (loV, _mm_mul_ps (y, range));
        // maxps returns its second operand when either is NaN: NaN becomes 0.
        return _mm_max_ps (Sleef_exp2f4_u35 (_mm_mul_ps (dB, factor)), zero);
    });
}
} // namespace vk
