// The acceptance rows on the held-out half, against the parts as mixed: Refined at its defaults
// beats the best baseline by the targets on average and in every noise category, at both ratios,
// on all and on the recorded mixtures; its scores do not depend on the level; every threshold
// leaves partials in the harmonic stem of the noisiest mixtures. The same lines as
// `vk-quality --summary`.

#include "quality/QualityReport.h"

#include <gtest/gtest.h>

using namespace vk;

TEST (HeldOutQuality, RefinedMeetsTheAcceptanceRows)
{
    QualityReport::Options options;
    options.halves = { Corpus::Half::heldOut };
    options.smartResynth = false;
    options.sweepEveryRatio = false;
    options.checks = false;
    QualityReport report (options);
    std::string error;
    ASSERT_TRUE (report.run ({}, error)) << error;

    const auto checks = report.acceptanceChecks (Corpus::Half::heldOut);
    EXPECT_EQ (checks.size(), 10u); // two per ratio on all and on recorded mixtures, level, thresholds
    for (const auto& c : checks)
        EXPECT_TRUE (c.pass) << c.name << ": " << c.detail;
}
