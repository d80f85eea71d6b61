// The second baseline, harmonic/percussive/residual separation with a separation factor: each
// kind of material must land in its own part, or the baseline would be a straw man (or, with the
// masks' comparisons the wrong way round, a different method altogether).

#include "quality/HarmonicPercussiveResidual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;
constexpr int length = (int) (2.0 * rate);

// Energy over the middle of the signal, away from the STFT's edge frames.
double middleEnergy (const std::vector<float>& x)
{
    double e = 0.0;
    for (int i = length / 4; i < 3 * length / 4; ++i)
        e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

std::vector<float> steadySine()
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * 440.0 * i / rate));
    return x;
}

// A click every 100 ms: broadband and short, what the frequency median enhances.
std::vector<float> clickTrain()
{
    std::vector<float> x ((size_t) length, 0.0f);
    for (int i = 0; i < length; i += (int) (0.1 * rate))
        x[(size_t) i] = 0.8f;
    return x;
}

std::vector<float> whiteNoise()
{
    std::vector<float> x ((size_t) length);
    uint32_t state = 4242;
    for (auto& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = 0.1f * ((float) (state >> 8) / 16777216.0f - 0.5f);
    }
    return x;
}

enum class Part
{
    harmonic,
    percussive,
    residual
};

struct Case
{
    const char* name;
    std::vector<float> (*make)();
    Part part;
    double atLeast; // share of the input's energy in that part, at beta = 2
};
} // namespace

TEST (HarmonicPercussiveResidualTest, EachKindOfMaterialGoesToItsPart)
{
    const Case cases[] = { { "steady sine", steadySine, Part::harmonic, 0.95 },
                           { "click train", clickTrain, Part::percussive, 0.8 },
                           { "white noise", whiteNoise, Part::residual, 0.6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = c.make();
        const HarmonicPercussiveResidual hpr (input, rate);
        const auto parts = hpr.parts (2.0f);
        const double total = middleEnergy (input);
        const double shares[] = { middleEnergy (parts.harmonic) / total, middleEnergy (parts.percussive) / total,
                                  middleEnergy (parts.residual) / total };
        EXPECT_GE (shares[(int) c.part], c.atLeast)
            << "harmonic " << shares[0] << ", percussive " << shares[1] << ", residual " << shares[2];
    }
}

// The paper's 200 ms and 500 Hz on the plug-in's STFT (2048, hop 512 at 44.1 kHz); beta 1 is
// plain binary HPSS, which leaves (almost) nothing over, and a larger beta leaves more.
TEST (HarmonicPercussiveResidualTest, KernelsAndSeparationFactor)
{
    const auto noise = whiteNoise();
    const HarmonicPercussiveResidual hpr (noise, rate);
    EXPECT_EQ (hpr.timeKernel(), 17);
    EXPECT_EQ (hpr.frequencyKernel(), 23);

    const double total = middleEnergy (noise);
    double previous = -1.0;
    for (float beta : { 1.0f, 2.0f, 3.0f })
    {
        const double residual = middleEnergy (hpr.parts (beta).residual) / total;
        if (beta == 1.0f)
        {
            EXPECT_LT (residual, 0.01);
        }
        EXPECT_GT (residual, previous) << "beta " << beta;
        previous = residual;
    }
}

// Binary masks that split every bin: the two stems add up to the input, sample for sample.
TEST (HarmonicPercussiveResidualTest, StemsAddUpToTheInput)
{
    std::vector<float> input = steadySine();
    const auto clicks = clickTrain(), noise = whiteNoise();
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += clicks[i] + noise[i];
    for (float beta : { 2.0f, 3.0f })
    {
        const auto stems = HarmonicPercussiveResidual (input, rate).separate (beta);
        ASSERT_EQ (stems.harmonic.size(), input.size());
        float worst = 0.0f;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max (worst, std::abs (stems.harmonic[i] + stems.ketra[i] - input[i]));
        EXPECT_LT (worst, 1e-5f) << "beta " << beta;
    }
}
