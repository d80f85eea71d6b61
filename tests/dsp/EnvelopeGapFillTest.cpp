// The envelope gap fill skips runs of defined values: it must give the bits of the plain
// Utils::fillMissingValues loop on envelopes of every shape.

#include "dsp/EnvelopeGapFill.h"
#include "dsp/Utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

void expectSameAsReference (const std::vector<float>& input, const std::string& what)
{
    auto expected = input;
    Utils::fillMissingValues (&expected, false, 0.0f);
    auto actual = input;
    EnvelopeGapFill::fill (&actual);
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_TRUE (sameBits (actual[i], expected[i]))
            << what << " bin " << i << ": " << actual[i] << " instead of " << expected[i];
}
} // namespace

TEST (EnvelopeGapFillTest, MatchesTheReferenceLoopOnRandomEnvelopes)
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

TEST (EnvelopeGapFillTest, EdgeShapes)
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
