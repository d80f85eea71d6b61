// Refined separates a song's last minute as well as its first seconds: on steady material the
// harmonic stem scores the same late in a long stream as early, with or without a stretch of
// digital silence in between (a gap between takes, a track that starts late). The corpus's
// excerpts are a few seconds long, so only a long stream shows state that drifts for a minute.

#include "engine/VornKetraEngine.h"
#include "quality/MixtureGenerator.h"
#include "quality/SeparationEvaluator.h"
#include "quality/SeparationMetrics.h"
#include "quality/SyntheticSources.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;

struct LongStream
{
    const char* name;
    double seconds;       // of the stream
    double silentAt;      // where a gap of digital silence starts, or < 0 for none
    double silentSeconds;
};

std::ostream& operator<< (std::ostream& out, const LongStream& s) { return out << s.name; }

// About ten seconds, a whole number of the frame engine's hops, so that windows a period apart
// are the same sound cut into the same frames.
const int periodSamples = 862 * (VornKetraEngine::fftSizeFor (rate) / VornKetraEngine::overlap);

// A period of chords over white noise at +10 dB HNR, again and again; the gap, if any, is
// silence in both parts.
MixtureGenerator::Mixture makeStream (const LongStream& s)
{
    const int length = (int) (s.seconds * rate);
    const auto harmonic = SyntheticSources::chords (periodSamples, rate, 5, 48.0);
    const auto noise = SyntheticSources::broadband (periodSamples, rate, 6, 0.0);
    const int gapStart = s.silentAt >= 0.0 ? (int) (s.silentAt * rate) : length;
    const int gapEnd = gapStart + (int) (s.silentSeconds * rate);
    const double gain = std::sqrt (MixtureGenerator::energy (harmonic) / MixtureGenerator::energy (noise) / 10.0);
    MixtureGenerator::Mixture m;
    m.sampleRate = rate;
    m.hnrDB = 10.0f;
    for (int i = 0; i < length; ++i)
    {
        const bool silent = i >= gapStart && i < gapEnd;
        const float h = silent ? 0.0f : 0.1f * harmonic[(size_t) (i % periodSamples)];
        const float n = silent ? 0.0f : 0.1f * (float) gain * noise[(size_t) (i % periodSamples)];
        m.harmonic.push_back (h);
        m.noise.push_back (n);
        m.mixture.push_back (h + n);
    }
    return m;
}

class LongStreamQuality : public ::testing::TestWithParam<LongStream>
{
};
} // namespace

TEST_P (LongStreamQuality, LateSecondsSeparateLikeEarlyOnes)
{
    const auto& s = GetParam();
    const auto mixture = makeStream (s);
    SeparationEvaluator::Settings settings;
    settings.mode = SeparationMode::refined;
    const auto stems = SeparationEvaluator::renderStems (mixture, settings);
    ASSERT_EQ (stems.harmonic.size(), mixture.harmonic.size());

    const auto window = [&] (int from, std::vector<float> SeparationEvaluator::Stems::*stem, const std::vector<float>& truth)
    {
        return SeparationMetrics::siSdr (stems.*stem, truth, from * periodSamples, (from + 1) * periodSamples);
    };
    // The second period (the first holds the stream's start) and the last whole one.
    const int last = (int) (s.seconds * rate) / periodSamples - 1;
    const double early = window (1, &SeparationEvaluator::Stems::harmonic, mixture.harmonic);
    const double late = window (last, &SeparationEvaluator::Stems::harmonic, mixture.harmonic);
    const double earlyKetra = window (1, &SeparationEvaluator::Stems::ketra, mixture.noise);
    const double lateKetra = window (last, &SeparationEvaluator::Stems::ketra, mixture.noise);
    // The separation works here at all, and a state that drifts over a minute (a minimum tracker
    // still climbing out of the opening silence, say) loses many dB late; the same sound, cut
    // into the same frames, scores the same.
    EXPECT_GT (early, 10.0);
    EXPECT_GT (earlyKetra, 0.0);
    EXPECT_NEAR (late, early, 0.25);
    EXPECT_NEAR (lateKetra, earlyKetra, 0.25);
}

INSTANTIATE_TEST_SUITE_P (Streams, LongStreamQuality,
                          ::testing::Values (LongStream { "TwoMinutes", 120.0, -1.0, 0.0 },
                                             LongStream { "GapOfSilence", 70.0, 20.0, 20.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
