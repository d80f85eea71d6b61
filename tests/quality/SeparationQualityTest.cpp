// Separation quality through the real processor, on the code path of vorn-ketra --stems
// (the part outputs of one run). Each case (Classic on the synthetic scenes) must score within a
// few dB of its measured value against the parts as mixed, so that a real regression fails; the
// scoring itself; the stems adding up; and the acceptance case of five steady
// sines in white noise.
//
// After an intended change of the separation, regenerate the table below:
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
    { Scene::vibrato, 10.0f, false, -100.0f, { 11.9, 12.2, 7.9, 8.3 } },
    { Scene::vibrato, 10.0f, true, -100.0f, { 12.0, 12.3, 8.5, 8.9 } },
    { Scene::vibrato, 0.0f, false, -100.0f, { 7.1, 7.8, 8.9, 9.1 } },
    { Scene::vibrato, 0.0f, true, -100.0f, { 7.2, 8.0, 9.1, 9.3 } },
    { Scene::glide, 10.0f, false, -100.0f, { 12.8, 12.9, 2.1, 3.5 } },
    { Scene::glide, 10.0f, true, -100.0f, { 13.0, 13.2, 2.5, 3.9 } },
    { Scene::glide, 0.0f, false, -100.0f, { 3.8, 5.3, 3.1, 3.9 } },
    { Scene::glide, 0.0f, true, -100.0f, { 4.2, 5.6, 3.3, 4.1 } },
    { Scene::onsets, 10.0f, false, -100.0f, { 13.5, 13.6, 5.3, 6.3 } },
    { Scene::onsets, 10.0f, true, -100.0f, { 13.5, 13.7, 5.5, 6.5 } },
    { Scene::onsets, 0.0f, false, -100.0f, { 6.7, 7.5, 7.1, 7.8 } },
    { Scene::onsets, 0.0f, true, -100.0f, { 6.7, 7.4, 6.9, 7.7 } },
    { Scene::highPartial, 10.0f, false, -100.0f, { 33.0, 30.5, 22.3, 22.3 } },
    { Scene::highPartial, 10.0f, true, -100.0f, { 33.9, 33.0, 24.2, 24.0 } },
    { Scene::highPartial, 0.0f, false, -100.0f, { 22.1, 21.4, 21.6, 21.6 } },
    { Scene::highPartial, 0.0f, true, -100.0f, { 22.9, 22.8, 22.6, 22.6 } },
    { Scene::combined, 10.0f, false, -100.0f, { 6.7, 7.4, -3.0, -2.2 } },
    { Scene::combined, 10.0f, true, -100.0f, { 7.1, 7.8, -2.5, -1.7 } },
    { Scene::combined, 0.0f, false, -100.0f, { 0.9, 3.4, 2.9, 3.3 } },
    { Scene::combined, 0.0f, true, -100.0f, { 1.0, 3.5, 3.0, 3.4 } },
    { Scene::combined, 0.0f, false, -120.0f, { -0.3, 0.2, -11.3, 0.2 } },
    { Scene::combined, 0.0f, true, -120.0f, { -0.2, 0.0, -21.1, 0.0 } },
    { Scene::combined, 0.0f, false, -80.0f, { -16.4, 0.1, -0.3, 0.0 } },
    { Scene::combined, 0.0f, true, -80.0f, { -15.5, 0.1, -0.2, 0.1 } },
    { Scene::combined, 0.0f, false, -60.0f, { -19.4, 0.0, -0.3, -0.0 } },
    { Scene::combined, 0.0f, true, -60.0f, { -18.5, 0.1, -0.3, 0.0 } },
};
// clang-format on

// The fixture of every test here: the measured cases are the parameters of the regression test;
// the other tests take none.
class SeparationQualityTest : public ::testing::TestWithParam<MeasuredCase>
{
};
} // namespace

TEST_P (SeparationQualityTest, ScoresStayNearTheMeasuredOnes)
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

INSTANTIATE_TEST_SUITE_P (Measured, SeparationQualityTest, ::testing::ValuesIn (measuredCases));

// The table must cover exactly the cases vk-quality --test-table prints.
TEST_F (SeparationQualityTest, MeasuredTableMatchesTheToolsCases)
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


// Scores are taken against the parts exactly as mixed: stems that are the parts themselves score
// at the ceiling, and the plug-in's untouched path (engine gain and wet-band all-pass), which the
// scores once forgave, is an error that a perfect separation would not make.
TEST_F (SeparationQualityTest, StemsAreScoredAgainstThePartsAsMixed)
{
    const auto mixture = MixtureGenerator (seed).generate (Scene::combined, 0.0f, 2.0);
    const auto exact = SeparationEvaluator::scoreStems (mixture, { mixture.harmonic, mixture.noise });
    EXPECT_GE (exact.harmonic.siSdr, 150.0);
    EXPECT_GE (exact.ketra.siSdr, 150.0);
    EXPECT_NEAR (exact.harmonic.kept, 1.0, 1e-9);

    const float wetFreq = 1000.0f;
    const auto untouched = SeparationEvaluator::scoreStems (
        mixture, { SeparationEvaluator::reference (mixture.harmonic, mixture.sampleRate, wetFreq, SeparationMode::classic),
                   SeparationEvaluator::reference (mixture.noise, mixture.sampleRate, wetFreq, SeparationMode::classic) });
    EXPECT_LT (untouched.harmonic.siSdr, 40.0);
    EXPECT_LT (untouched.ketra.siSdr, 40.0);

    // Classic's output at mix 0 against its input counts the same all-pass.
    SeparationEvaluator::Settings settings;
    settings.wetFreq = wetFreq;
    EXPECT_GT (SeparationEvaluator::outputVsInputDB (mixture.mixture, mixture.sampleRate, settings), -40.0);
}


// The harmonic and ketra renders split every frame the same way: added up they give the output
// at "harmoKetraMix" 0 plus the dry band, which both carry. At a wet band of 1 kHz the crossover
// adds no noise of its own at this level.
TEST_F (SeparationQualityTest, StemsAddUpToTheOutput)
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

// Five steady sines in white noise at the plug-in's default settings (a new instance: Refined):
// the harmonic stem keeps at least 90 % of the sines' energy and the ketra stem at least 90 % of
// the noise's, as the energy of each stem's projection on the parts as mixed, once the
// separation has settled.
TEST_F (SeparationQualityTest, AcceptanceSteadySinesInWhiteNoise)
{
    const auto mixture = MixtureGenerator (seed).steadySinesInWhiteNoise (QualityReport::acceptanceSeconds);
    SeparationEvaluator::Settings defaults;
    defaults.mode = SeparationMode::refined;
    const auto kept = SeparationEvaluator::retention (mixture, defaults, QualityReport::acceptanceSkipStart,
                                                      QualityReport::acceptanceSkipEnd);
    EXPECT_GE (kept.harmonic.projected, QualityReport::acceptanceShare)
        << "correlated share " << kept.harmonic.correlated;
    EXPECT_GE (kept.ketra.projected, QualityReport::acceptanceShare) << "correlated share " << kept.ketra.correlated;
}
