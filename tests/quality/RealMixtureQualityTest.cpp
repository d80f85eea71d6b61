// Separation of the real-recording mixtures through the real processor, at default settings:
// both modes keep their measured mean scores, and no mode's scores depend on the material's
// level (the same twelve mixtures peaking at -1 and at -21 dBFS).
//
// After an intended change, take the new means from docs/quality.md (acceptance summary,
// "Classic default" and "Refined default", real -1.0 dBFS).

#include "quality/QualityReport.h"
#include "quality/RecordingMixtures.h"
#include "quality/SeparationEvaluator.h"

#include <gtest/gtest.h>

using namespace vk;

namespace
{
// vk-quality's defaults, so the numbers below are the doc's.
constexpr uint32_t seed = 1;

// Each mode at its defaults, mean SI-SDR over the loud mixtures (dB): harmonic, ketra.
constexpr double classicMeasured[2] = { 8.3, 3.5 };
constexpr double refinedMeasured[2] = { 15.7, 10.4 };

// As in SeparationQualityTest: above rounding and FFT code paths, below a real regression.
constexpr double classicMarginDB = 3.0;
// Tighter: Refined's lead over the median-filter baseline (13.3 / 7.4) is what it is for.
constexpr double refinedMarginDB = 1.0;

struct Means
{
    double harmonic = 0.0;
    double ketra = 0.0;
};

Means meanScores (const RecordingMixtures& recordings, SeparationMode mode, float peakDBFS)
{
    SeparationEvaluator::Settings settings;
    settings.mode = mode;
    Means m;
    int count = 0;
    for (int p = 0; p < (int) recordings.pitched().size(); ++p)
        for (int q = 0; q < (int) recordings.noises().size(); ++q)
            for (float hnr : { 10.0f, 0.0f })
            {
                const auto s = SeparationEvaluator::score (recordings.generate (p, q, hnr, peakDBFS, seed), settings);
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
    RecordingMixtures recordings;
    std::string error;
    ASSERT_TRUE (recordings.load (RecordingMixtures::defaultDirectory(), error)) << error;

    for (auto mode : { SeparationMode::classic, SeparationMode::refined })
    {
        const bool classic = mode == SeparationMode::classic;
        SCOPED_TRACE (classic ? "Classic" : "Refined");
        const auto loud = meanScores (recordings, mode, -1.0f);
        const auto quiet = meanScores (recordings, mode, -21.0f);
        const auto* measured = classic ? classicMeasured : refinedMeasured;
        const double margin = classic ? classicMarginDB : refinedMarginDB;
        EXPECT_GE (loud.harmonic, measured[0] - margin);
        EXPECT_GE (loud.ketra, measured[1] - margin);
        EXPECT_NEAR (loud.harmonic, quiet.harmonic, QualityReport::targetLevelDifferenceDB);
        EXPECT_NEAR (loud.ketra, quiet.ketra, QualityReport::targetLevelDifferenceDB);
    }
}
