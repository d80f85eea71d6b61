// The real-recording mixtures: the excerpts are in the repository, and a mixture has the ratio,
// the peak and the parts that the report says it has.

#include "quality/MixtureGenerator.h"
#include "quality/RecordingMixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

TEST (RecordingMixturesTest, MixturesHaveTheRequestedRatioPeakAndParts)
{
    RecordingMixtures recordings;
    std::string error;
    ASSERT_TRUE (recordings.load (RecordingMixtures::defaultDirectory(), error)) << error;
    ASSERT_EQ (recordings.pitched().size(), 3u);
    ASSERT_EQ (recordings.noises().size(), 2u);

    for (float hnr : { 10.0f, 0.0f })
    {
        SCOPED_TRACE ("HNR " + std::to_string (hnr));
        const auto loud = recordings.generate (2, 1, hnr, -1.0f, 1);
        const auto quiet = recordings.generate (2, 1, hnr, -21.0f, 1);
        ASSERT_EQ (loud.mixture.size(), recordings.pitched()[2].samples.size());
        ASSERT_EQ (quiet.mixture.size(), loud.mixture.size());

        const double ratio =
            10.0 * std::log10 (MixtureGenerator::energy (loud.harmonic) / MixtureGenerator::energy (loud.noise));
        EXPECT_NEAR (ratio, hnr, 0.01);

        float peak = 0.0f, worstSum = 0.0f, worstLevel = 0.0f;
        for (size_t i = 0; i < loud.mixture.size(); ++i)
        {
            peak = std::max (peak, std::abs (loud.mixture[i]));
            worstSum = std::max (worstSum, std::abs (loud.mixture[i] - (loud.harmonic[i] + loud.noise[i])));
            worstLevel = std::max (worstLevel, std::abs (quiet.mixture[i] - 0.1f * loud.mixture[i]));
        }
        EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 0.01);
        EXPECT_LT (worstSum, 1e-6f);
        EXPECT_LT (worstLevel, 1e-6f); // the quiet mixture is the loud one 20 dB down
    }
}

// The seed picks where the noise is cut, the same on every run.
TEST (RecordingMixturesTest, TheSeedChoosesTheNoiseExcerpt)
{
    RecordingMixtures recordings;
    std::string error;
    ASSERT_TRUE (recordings.load (RecordingMixtures::defaultDirectory(), error)) << error;
    const auto a = recordings.generate (0, 0, 0.0f, -1.0f, 1);
    EXPECT_EQ (recordings.generate (0, 0, 0.0f, -1.0f, 1).noise, a.noise);
    EXPECT_NE (recordings.generate (0, 0, 0.0f, -1.0f, 2).noise, a.noise);
    // The pitched part is the same, only scaled for the other mixture's peak.
    const auto b = recordings.generate (0, 0, 0.0f, -1.0f, 2);
    const double scale = std::sqrt (MixtureGenerator::energy (b.harmonic) / MixtureGenerator::energy (a.harmonic));
    float worst = 0.0f;
    for (size_t i = 0; i < a.harmonic.size(); ++i)
        worst = std::max (worst, std::abs (b.harmonic[i] - (float) scale * a.harmonic[i]));
    EXPECT_LT (worst, 1e-6f);
}

TEST (RecordingMixturesTest, AMissingExcerptIsAnError)
{
    RecordingMixtures recordings;
    std::string error;
    EXPECT_FALSE (recordings.load ("/nonexistent-folder", error));
    EXPECT_FALSE (error.empty());
}
