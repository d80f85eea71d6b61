// Separation of the recorded mixtures of the development half (recorded instruments and voices
// over ocean and drum samples) through the real processor, at default settings: both modes keep
// their measured mean scores against the parts as mixed, and no mode's scores depend on the
// material's level (the same mixtures peaking at -1 and at -21 dBFS).
//
// After an intended change, take the new means from docs/quality.md ("Development half",
// "Recorded mixtures", the "all" rows, Classic and Refined, averaged over the two ratios).

#include "quality/Corpus.h"
#include "quality/QualityReport.h"
#include "quality/SeparationEvaluator.h"

#include <gtest/gtest.h>

using namespace vk;

namespace
{
// vk-quality's defaults, so the numbers below are the doc's.
constexpr uint32_t seed = 1;

// Each mode at its defaults, mean SI-SDR over the loud mixtures (dB): harmonic, ketra.
constexpr double classicMeasured[2] = { 6.4, -1.5 };
constexpr double refinedMeasured[2] = { 9.9, 0.1 };

// As in SeparationQualityTest: above rounding and FFT code paths, below a real regression.
constexpr double classicMarginDB = 3.0;
constexpr double refinedMarginDB = 1.0;

// Classic compares peaks with an absolute threshold, so its scores may move a little with the
// level; Refined's judgement is relative and must not move at all.
constexpr double classicLevelDB = 1.0;

struct Means
{
    double harmonic = 0.0;
    double ketra = 0.0;
};

Means meanScores (const Corpus& corpus, SeparationMode mode, float peakDBFS)
{
    SeparationEvaluator::Settings settings;
    settings.mode = mode;
    Means m;
    int count = 0;
    for (const auto& pair : Corpus::pairs (Corpus::Half::development))
        if (pair.recorded())
            for (float hnr : { 10.0f, 0.0f })
            {
                const auto s = SeparationEvaluator::score (corpus.mixture (pair, hnr, peakDBFS, seed), settings);
                m.harmonic += s.harmonic.siSdr;
                m.ketra += s.ketra.siSdr;
                ++count;
            }
    m.harmonic /= count;
    m.ketra /= count;
    return m;
}
} // namespace

TEST (RealMixtureQualityTest, BothModesKeepTheirScoresAndNeitherDependsOnTheLevel)
{
    Corpus corpus;
    std::string error;
    ASSERT_TRUE (corpus.load (Corpus::defaultPaths(), error)) << error;

    for (auto mode : { SeparationMode::classic, SeparationMode::refined })
    {
        const bool classic = mode == SeparationMode::classic;
        SCOPED_TRACE (classic ? "Classic" : "Refined");
        const auto loud = meanScores (corpus, mode, -1.0f);
        const auto quiet = meanScores (corpus, mode, -21.0f);
        const auto* measured = classic ? classicMeasured : refinedMeasured;
        const double margin = classic ? classicMarginDB : refinedMarginDB;
        EXPECT_GE (loud.harmonic, measured[0] - margin);
        EXPECT_GE (loud.ketra, measured[1] - margin);
        const double level = classic ? classicLevelDB : QualityReport::targetLevelDifferenceDB;
        EXPECT_NEAR (loud.harmonic, quiet.harmonic, level);
        EXPECT_NEAR (loud.ketra, quiet.ketra, level);
    }
}
