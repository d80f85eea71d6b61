#include "dsp/EnvelopeGapFill.h"

#include <emmintrin.h>

#include <cmath>

namespace vk
{
namespace
{
bool isDefined (float x)
{
    return x > 0.0f;
}

// A defined, finite value (NaN fails both tests).
bool isPlain (float x)
{
    return x > 0.0f && x < INFINITY;
}

// First index from `from` on whose value is not plain, or n.
int findNotPlain (const float* v, int from, int n)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 inf = _mm_set1_ps (INFINITY);
    int i = from;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (v + i);
        const int plain = _mm_movemask_ps (_mm_and_ps (_mm_cmpgt_ps (x, zero), _mm_cmplt_ps (x, inf)));
        if (plain != 0xf)
            break;
    }
    while (i < n && isPlain (v[i]))
        ++i;
    return i;
}
} // namespace

void EnvelopeGapFill::fill (std::vector<float>* values)
{
    auto& v = *values;
    const int n = (int) v.size();
    if (n == 0)
        return;

    const float lastOriginal = v[(size_t) (n - 1)];

    int p = 0;
    float fromValue = isDefined (v[0]) ? v[0] : 0.0f;

    for (;;)
    {
        // From a plain value followed by plain values the reference loop only writes each
        // value back: go straight to the last plain value before a gap (or the end).
        if (isPlain (fromValue) && p + 1 < n && isPlain (v[(size_t) (p + 1)]))
        {
            const int stop = findNotPlain (v.data(), p + 1, n);
            p = stop - 1;
            fromValue = v[(size_t) p];
        }

        int q = p + 1;
        while (q < n && ! isDefined (v[(size_t) q]))
            ++q;

        const bool trailing = q >= n;
        const float toValue = trailing ? lastOriginal : v[(size_t) q];
        const int end = trailing ? n : q;

        if (end - p == 1 && fromValue != 0.0f && std::isfinite (fromValue) && std::isfinite (toValue))
        {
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
} // namespace vk
