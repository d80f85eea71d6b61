// Separation quality through the real processor, on the code path of vorn-ketra --stems
// (OfflineRenderer at "harmoKetraMix" -100 and +100). Each case must score within a few dB of
// the values measured in docs/quality.md, so that a real regression fails; the null test; the
// stems adding up; and the acceptance case of five steady sines in white noise.
//
// After an intended change of the separation, regenerate both the doc and the table below:
//   build/bin/vk-quality --notes docs/quality-notes.md --output docs/quality.md
//   build/bin/vk-quality --test-table

#include "quality/MixtureGenerator.h"
#include "quality/QualityReport.h"
#include "quality/SeparationEvaluator.h"


#include <gtest/gtest.h>

using namespace vk;

namespace
{
using Scene = MixtureGenerator::Scene;

// Those of vk-quality's defaults, so the table below is the doc's.
constexpr uint32_t seed = 1;
constexpr double seconds = 3.0;

// How far under the measured value a score may fall: more than rounding and the small
// differences of FFT code paths between processors, less than a real regression.
constexpr double marginDB = 3.0;

class QualityTest : public ::testing::Test
{
protected:
};

struct MeasuredCase
{
    Scene scene;
    float hnrDB;
    bool softMasks;
    float thresholdDB;
    // Measured in dB: harmonic SI-SDR, harmonic SDR, ketra SI-SDR, ketra SDR.
    double measured[4];
};

std::ostream& operator<< (std::ostream& out, const MeasuredCase& c)
{
    return out << MixtureGenerator::sceneName (c.scene) << ", HNR " << c.hnrDB << " dB, "
               << (c.softMasks ? "soft" : "hard") << " masks, threshold " << c.thresholdDB << " dB";
}

// clang-format off
const MeasuredCase measuredCases[] = {
    { Scene::vibrato, 10.0f, false, -100.0f, { 18.5, 18.4, 8.1, 8.4 } },
    { Scene::vibrato, 10.0f, true, -100.0f, { 19.1, 19.1, 8.8, 9.1 } },
    { Scene::vibrato, 0.0f, false, -100.0f, { 8.7, 9.2, 9.1, 9.2 } },
    { Scene::vibrato, 0.0f, true, -100.0f, { 9.0, 9.5, 9.4, 9.5 } },
    { Scene::glide, 10.0f, false, -100.0f, { 14.8, 14.9, 4.1, 4.9 } },
    { Scene::glide, 10.0f, true, -100.0f, { 15.2, 15.4, 4.6, 5.4 } },
    { Scene::glide, 0.0f, false, -100.0f, { 4.0, 5.4, 5.1, 5.4 } },
    { Scene::glide, 0.0f, true, -100.0f, { 4.4, 5.7, 5.5, 5.8 } },
    { Scene::onsets, 10.0f, false, -100.0f, { 16.3, 16.4, 5.4, 6.4 } },
    { Scene::onsets, 10.0f, true, -100.0f, { 16.4, 16.5, 5.5, 6.5 } },
    { Scene::onsets, 0.0f, false, -100.0f, { 7.3, 7.9, 7.2, 7.9 } },
    { Scene::onsets, 0.0f, true, -100.0f, { 7.2, 7.8, 7.0, 7.8 } },
    { Scene::highPartial, 10.0f, false, -100.0f, { 33.5, 32.6, 22.6, 22.6 } },
    { Scene::highPartial, 10.0f, true, -100.0f, { 34.6, 34.6, 24.6, 24.6 } },
    { Scene::highPartial, 0.0f, false, -100.0f, { 22.2, 21.8, 21.8, 21.8 } },
    { Scene::highPartial, 0.0f, true, -100.0f, { 22.9, 22.9, 22.9, 23.0 } },
    { Scene::combined, 10.0f, false, -100.0f, { 7.3, 7.8, -2.8, -2.2 } },
    { Scene::combined, 10.0f, true, -100.0f, { 7.7, 8.3, -2.3, -1.7 } },
    { Scene::combined, 0.0f, false, -100.0f, { 1.0, 3.5, 3.4, 3.5 } },
    { Scene::combined, 0.0f, true, -100.0f, { 1.2, 3.6, 3.5, 3.6 } },
    { Scene::combined, 0.0f, false, -120.0f, { -0.1, 0.2, -9.0, 0.2 } },
    { Scene::combined, 0.0f, true, -120.0f, { -0.0, 0.1, -14.2, 0.1 } },
    { Scene::combined, 0.0f, false, -80.0f, { -16.2, 0.1, 0.0, 0.1 } },
    { Scene::combined, 0.0f, true, -80.0f, { -15.3, 0.1, 0.1, 0.1 } },
    { Scene::combined, 0.0f, false, -60.0f, { -19.3, 0.0, -0.0, 0.1 } },
    { Scene::combined, 0.0f, true, -60.0f, { -18.4, 0.1, 0.0, 0.1 } },
};
// clang-format on

class SeparationRegressionTest : public QualityTest, public ::testing::WithParamInterface<MeasuredCase>
{
};
} // namespace

TEST_P (SeparationRegressionTest, ScoresStayNearTheMeasuredOnes)
{
    const auto& c = GetParam();
    SCOPED_TRACE (testing::Message() << "seed " << seed << ", " << c);
    const auto mixture = MixtureGenerator (seed).generate (c.scene, c.hnrDB, seconds);
    SeparationEvaluator::Settings settings;
    settings.softMasks = c.softMasks;
    settings.thresholdDB = c.thresholdDB;
    const auto s = SeparationEvaluator::score (mixture, settings);

    const char* names[] = { "harmonic SI-SDR", "harmonic SDR", "ketra SI-SDR", "ketra SDR" };
    const double got[] = { s.harmonic.siSdr, s.harmonic.sdr, s.ketra.siSdr, s.ketra.sdr };
    for (int i = 0; i < 4; ++i)
        EXPECT_GE (got[i], c.measured[i] - marginDB) << names[i] << " measured " << c.measured[i];
}

INSTANTIATE_TEST_SUITE_P (Measured, SeparationRegressionTest, ::testing::ValuesIn (measuredCases));

// The table must cover exactly the cases vk-quality --test-table prints.
TEST (SeparationRegressionTable, MatchesTheToolsCases)
{
    const auto cases = QualityReport::regressionCases();
    ASSERT_EQ (cases.size(), std::size (measuredCases));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ (cases[i].scene, measuredCases[i].scene) << i;
        EXPECT_EQ (cases[i].hnrDB, measuredCases[i].hnrDB) << i;
        EXPECT_EQ (cases[i].softMasks, measuredCases[i].softMasks) << i;
        EXPECT_EQ (cases[i].thresholdDB, measuredCases[i].thresholdDB) << i;
    }
}

namespace
{
struct NullCase
{
    bool softMasks;
    float wetFreq;
};

std::ostream& operator<< (std::ostream& out, const NullCase& c)
{
    return out << (c.softMasks ? "soft" : "hard") << " masks, wetFreq " << c.wetFreq << " Hz";
}

class NullTest : public QualityTest, public ::testing::WithParamInterface<NullCase>
{
};
} // namespace

// At "harmoKetraMix" 0 the plug-in changes nothing but the engine gain and the wet-band
// all-pass, with either mask mode, at the default wet band and a higher one.
TEST_P (NullTest, OutputIsTheUntouchedPath)
{
    const auto& c = GetParam();
    const auto mixture = MixtureGenerator (seed).generate (Scene::combined, 0.0f, 2.0);
    SeparationEvaluator::Settings settings;
    settings.softMasks = c.softMasks;
    settings.wetFreq = c.wetFreq;
    EXPECT_LE (SeparationEvaluator::nullResidualDB (mixture.mixture, mixture.sampleRate, settings), -90.0) << c;
}

INSTANTIATE_TEST_SUITE_P (MaskModesAndWetBands, NullTest,
                          ::testing::Values (NullCase { false, 20.0f }, NullCase { true, 20.0f },
                                             NullCase { false, 1000.0f }, NullCase { true, 1000.0f }));

// The harmonic and ketra renders split every frame the same way: added up they give the output
// at "harmoKetraMix" 0 plus the dry band, which both carry. At a wet band of 1 kHz the crossover
// adds no noise of its own at this level.
TEST_F (QualityTest, StemsAddUpToTheOutput)
{
    const auto mixture = MixtureGenerator (seed).generate (Scene::combined, 0.0f, 2.0);
    for (bool soft : { false, true })
    {
        SeparationEvaluator::Settings settings;
        settings.softMasks = soft;
        settings.wetFreq = 1000.0f;
        EXPECT_LE (SeparationEvaluator::stemSumResidualDB (mixture, settings), -100.0)
            << (soft ? "soft" : "hard") << " masks";
    }
}

// Five steady sines in white noise at default settings: the harmonic stem keeps at least 90 % of
// the sines' energy and the ketra stem at least 90 % of the noise's, as the energy of each
// stem's projection on its truth, once the tracker has settled.
TEST_F (QualityTest, AcceptanceSteadySinesInWhiteNoise)
{
    const auto mixture = MixtureGenerator (seed).steadySinesInWhiteNoise (QualityReport::acceptanceSeconds);
    const auto kept = SeparationEvaluator::retention (mixture, {}, QualityReport::acceptanceSkipStart,
                                                      QualityReport::acceptanceSkipEnd);
    EXPECT_GE (kept.harmonic.projected, QualityReport::acceptanceShare)
        << "correlated share " << kept.harmonic.correlated;
    EXPECT_GE (kept.ketra.projected, QualityReport::acceptanceShare) << "correlated share " << kept.ketra.correlated;
}
