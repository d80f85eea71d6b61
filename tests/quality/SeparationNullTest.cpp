// The null test through the real processor: at mix 0 the output is the untouched path.

#include "quality/MixtureGenerator.h"
#include "quality/SeparationEvaluator.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vk;

namespace
{
using Scene = MixtureGenerator::Scene;

// That of vk-quality's defaults.
constexpr uint32_t seed = 1;

struct NullCase
{
    bool softMasks;
    float wetFreq;
};

std::ostream& operator<< (std::ostream& out, const NullCase& c)
{
    return out << (c.softMasks ? "soft" : "hard") << " masks, wetFreq " << c.wetFreq << " Hz";
}

class SeparationNullTest : public ::testing::TestWithParam<NullCase>
{
};
} // namespace

// At "harmoKetraMix" 0 the plug-in changes nothing but the engine gain and the wet-band
// all-pass, with either mask mode, at the default wet band and a higher one.
TEST_P (SeparationNullTest, OutputIsTheUntouchedPath)
{
    const auto& c = GetParam();
    const auto mixture = MixtureGenerator (seed).generate (Scene::combined, 0.0f, 2.0);
    SeparationEvaluator::Settings settings;
    settings.softMasks = c.softMasks;
    settings.wetFreq = c.wetFreq;
    EXPECT_LE (SeparationEvaluator::nullResidualDB (mixture.mixture, mixture.sampleRate, settings), -90.0) << c;
}

INSTANTIATE_TEST_SUITE_P (MaskModesAndWetBands, SeparationNullTest,
                          ::testing::Values (NullCase { false, 20.0f }, NullCase { true, 20.0f },
                                             NullCase { false, 1000.0f }, NullCase { true, 1000.0f }));
