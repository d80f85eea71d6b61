// The envelope gap fill skips runs of defined values: it must give the bits of the plain
// interpolation loop on envelopes of every shape.

#include "dsp/EnvelopeGapFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace vk;

namespace
{
// The plain loop: every run of values at or below 0 becomes a straight line between its defined
// neighbours (a leading run starts from 0, a trailing one ends at the last value).
void referenceFill (std::vector<float>* values)
{
    auto& v = *values;
    const int n = (int) v.size();
    if (n == 0)
        return;

    auto isDefined = [] (float x) { return x > 0.0f; };
    const float startValue = 0.0f;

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

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

void expectSameAsReference (const std::vector<float>& input, const std::string& what)
{
    auto expected = input;
    referenceFill (&expected);
    auto actual = input;
    EnvelopeGapFill::fill (&actual);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_TRUE (sameBits (actual[i], expected[i]))
            << what << " bin " << i << ": " << actual[i] << " instead of " << expected[i];
}
} // namespace

TEST (EnvelopeGapFill, MatchesTheReferenceLoopOnRandomEnvelopes)
{
    const uint32_t seed = 314;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> level (1e-7f, 1.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int trial = 0; trial < 3000; ++trial)
    {
        const int n = 1 + (int) (rng() % 70);
        // From almost no gaps (a noise envelope) to almost all gaps; rare odd values.
        const float gapRate = unit (rng);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
        {
            const float u = unit (rng);
            x = u < gapRate ? 0.0f : level (rng);
            const float odd = unit (rng);
            if (odd < 0.01f)
                x = -level (rng);
            else if (odd < 0.015f)
                x = inf;
            else if (odd < 0.02f)
                x = nan;
        }
        expectSameAsReference (v, "seed " + std::to_string (seed) + " trial " + std::to_string (trial));
    }
}

TEST (EnvelopeGapFill, EdgeShapes)
{
    const std::vector<std::vector<float>> cases {
        {},
        { 0.0f },
        { 0.5f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.0f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f },
        { 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.0f, 0.0f },
        { 0.3f, 0.4f, 0.5f, 0.6f, 0.0f, 0.8f, 0.9f, 1.0f, 1.1f, 0.0f, 0.0f, 0.0f, 0.2f },
    };
    for (size_t c = 0; c < cases.size(); ++c)
        expectSameAsReference (cases[c], "case " + std::to_string (c));
}

TEST (EnvelopeGapFill, StraightLinesAcrossTheGaps)
{
    const struct { std::vector<float> in, expected; } cases[] = {
        { { 0, 0, 4, 0, 0, 0, 8, 0 }, { 0, 2, 4, 5, 6, 7, 8, 4 } },
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 0 }, { 0 } },
        { { 3 }, { 3 } },
        { { 2, 0, 0, 0, 6 }, { 2, 3, 4, 5, 6 } },
        { { -1, 4 }, { 0, 4 } }, // a negative leading value is missing too
    };
    for (const auto& c : cases)
    {
        auto v = c.in;
        EnvelopeGapFill::fill (&v);
        ASSERT_EQ (v.size(), c.expected.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR (v[i], c.expected[i], 1e-6f) << "index " << i;
    }
}
