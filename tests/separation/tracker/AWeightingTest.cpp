// The A-weighting curve and its table over the bins.

#include "separation/tracker/AWeighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vk;

namespace
{
// The bins of a 2048-point FFT at 44.1 kHz.
constexpr float sampleRate = 44100.0f;
constexpr int numBins = 1025;
constexpr float binWidth = sampleRate / 2048.0f;
} // namespace

TEST (AWeighting, MatchesTheStandardCurve)
{
    // IEC 61672 table values (dB, to the table's precision) at the exact base-10
    // frequencies behind the nominal ones (31.5 Hz is 31.62 Hz, 16 kHz is 15.85 kHz).
    struct Case { float hz; float dB; float tol; };
    const Case cases[] = {
        { 31.623f, -39.4f, 0.1f }, { 100.0f, -19.1f, 0.1f }, { 1000.0f, 0.0f, 0.02f },
        { 1995.3f, 1.2f, 0.1f },   { 3981.1f, 1.0f, 0.1f },  { 10000.0f, -2.5f, 0.1f },
        { 15849.0f, -6.6f, 0.1f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (AWeighting::computeA (c.hz), c.dB, c.tol) << c.hz << " Hz";

    EXPECT_EQ (AWeighting::computeA (0.0f), -70.0f);
    EXPECT_EQ (AWeighting::computeR (0.0f), 0.0f);
    // Far below the audible range R_A falls under the zero threshold: the -70 dB floor.
    EXPECT_EQ (AWeighting::computeA (1.0e-4f), -70.0f);
}

TEST (AWeighting, TableMatchesSingleBins)
{
    std::vector<float> weights;
    AWeighting::computeAWeights (&weights, numBins, sampleRate);
    ASSERT_EQ ((int) weights.size(), numBins);
    EXPECT_EQ (weights[0], -70.0f);

    for (int bin : { 1, 46, 47, 100, 512, 1024 })
    {
        EXPECT_FLOAT_EQ (weights[(size_t) bin], AWeighting::computeAWeight (bin, numBins, sampleRate));
        EXPECT_FLOAT_EQ (weights[(size_t) bin], AWeighting::computeA ((float) bin * binWidth));
    }

    // Degenerate tables do not divide by zero.
    AWeighting::computeAWeights (&weights, 1, sampleRate);
    ASSERT_EQ (weights.size(), 1u);
    EXPECT_EQ (weights[0], -70.0f);
    AWeighting::computeAWeights (&weights, 0, sampleRate);
    EXPECT_TRUE (weights.empty());
}

//==============================================================================
