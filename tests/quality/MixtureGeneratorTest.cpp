// The mixtures are the yardstick of the quality measurements: same seed, same samples; parts
// that add up to the mixture; the ratio and levels asked for.

#include "quality/MixtureGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

namespace
{
double rmsDB (const std::vector<float>& x)
{
    return 10.0 * std::log10 (MixtureGenerator::energy (x) / (double) x.size());
}
} // namespace

TEST (MixtureGeneratorTest, ScenesHaveTheRequestedRatioAndAddUp)
{
    const MixtureGenerator generator (7);
    for (auto scene : MixtureGenerator::allScenes())
        for (float hnr : { 10.0f, 0.0f })
        {
            SCOPED_TRACE (MixtureGenerator::sceneName (scene) + ", HNR " + std::to_string (hnr));
            const auto m = generator.generate (scene, hnr, 1.5);
            ASSERT_EQ (m.mixture.size(), (size_t) 66150);
            ASSERT_EQ (m.harmonic.size(), m.mixture.size());
            ASSERT_EQ (m.noise.size(), m.mixture.size());

            const double ratio = 10.0 * std::log10 (MixtureGenerator::energy (m.harmonic) / MixtureGenerator::energy (m.noise));
            EXPECT_NEAR (ratio, hnr, 0.01);
            EXPECT_NEAR (rmsDB (m.harmonic), MixtureGenerator::harmonicRmsDB, 0.01);

            float worst = 0.0f;
            for (size_t i = 0; i < m.mixture.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (m.mixture[i])) << "sample " << i;
                worst = std::max (worst, std::abs (m.mixture[i] - (m.harmonic[i] + m.noise[i])));
            }
            EXPECT_EQ (worst, 0.0f);
        }
}

TEST (MixtureGeneratorTest, SeedDecidesTheNoiseAndNothingElseDoes)
{
    const MixtureGenerator a (3), b (3), c (4);
    const auto first = a.generate (MixtureGenerator::Scene::combined, 0.0f, 1.0);
    // Generating something else in between must not change the next mixture.
    (void) b.generate (MixtureGenerator::Scene::vibrato, 10.0f, 1.0);
    const auto again = b.generate (MixtureGenerator::Scene::combined, 0.0f, 1.0);
    const auto other = c.generate (MixtureGenerator::Scene::combined, 0.0f, 1.0);

    EXPECT_EQ (first.mixture, again.mixture);
    EXPECT_EQ (first.harmonic, other.harmonic);
    EXPECT_NE (first.noise, other.noise);
}

// Five sines with -12 dBFS peaks and white noise at -30 dBFS RMS.
TEST (MixtureGeneratorTest, AcceptanceMixtureHasTheStatedLevels)
{
    const auto m = MixtureGenerator (1).steadySinesInWhiteNoise (2.0);
    ASSERT_EQ (m.mixture.size(), (size_t) 88200);
    // Five incoherent sines of peak A have a total mean power of 5 A^2 / 2.
    const double a = std::pow (10.0, -12.0 / 20.0);
    EXPECT_NEAR (rmsDB (m.harmonic), 10.0 * std::log10 (2.5 * a * a), 0.05);
    EXPECT_NEAR (rmsDB (m.noise), -30.0, 0.1);
    EXPECT_NEAR (m.hnrDB, 10.0 * std::log10 (2.5 * a * a) + 30.0, 0.1);
}
