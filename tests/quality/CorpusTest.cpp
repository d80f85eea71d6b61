// The corpus is the yardstick: its split must keep the held-out half apart from what is tuned on,
// with every kind of material on both sides, and its mixtures must have the ratio, the peak and
// the parts that the report says they have.

#include "quality/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace vk;

namespace
{
using Half = Corpus::Half;

// What makes two sources the same source: the recording or kit, or the generator's settings.
std::string identityOf (const Corpus::Source& s)
{
    if (s.origin != Corpus::Origin::synthetic)
        return s.file;
    return Corpus::categoryName (s.category) + "/" + std::to_string (s.seed) + "/" + std::to_string (s.parameter);
}

class CorpusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        corpus = new Corpus();
        ASSERT_TRUE (corpus->load (Corpus::defaultPaths(), loadError)) << loadError;
    }
    static void TearDownTestSuite()
    {
        delete corpus;
        corpus = nullptr;
    }
    static Corpus* corpus;
    static std::string loadError;
};

Corpus* CorpusTest::corpus = nullptr;
std::string CorpusTest::loadError;
} // namespace

TEST_F (CorpusTest, EveryCategoryInBothHalvesAndNoSourceInBoth)
{
    for (const auto& categories : { Corpus::harmonicCategories(), Corpus::noiseCategories() })
        for (auto category : categories)
            for (auto half : { Half::development, Half::heldOut })
            {
                const bool found = std::any_of (Corpus::sources().begin(), Corpus::sources().end(),
                                                [&] (const Corpus::Source& s) { return s.category == category && s.half == half; });
                EXPECT_TRUE (found) << Corpus::categoryName (category) << " has no source in the " << Corpus::halfName (half)
                                    << " half";
            }

    std::set<std::string> ids;
    std::map<std::string, Half> halfOf;
    for (const auto& s : Corpus::sources())
    {
        EXPECT_TRUE (ids.insert (s.id).second) << "two sources named " << s.id;
        const auto [at, inserted] = halfOf.emplace (identityOf (s), s.half);
        EXPECT_TRUE (inserted && at->second == s.half) << s.id << " is also in the other half as " << identityOf (s);
    }
    // Recordings of one instrument or noise are one source, whatever excerpt is cut from them.
    std::map<std::string, Half> recordingHalf;
    for (const auto& s : Corpus::sources())
        if (s.origin == Corpus::Origin::recording)
        {
            const auto recording = s.file.substr (0, s.file.find ('-'));
            const auto [at, inserted] = recordingHalf.emplace (recording, s.half);
            EXPECT_EQ (at->second, s.half) << "the " << recording << " recording is in both halves";
        }
}

TEST_F (CorpusTest, PairsStayWithinTheirHalf)
{
    for (auto half : { Half::development, Half::heldOut })
    {
        const auto pairs = Corpus::pairs (half);
        int harmonic = 0, noise = 0;
        for (const auto& s : Corpus::sources())
            if (s.half == half)
                ++(s.isNoise() ? noise : harmonic);
        EXPECT_EQ ((int) pairs.size(), harmonic * noise);
        for (const auto& p : pairs)
        {
            EXPECT_EQ (p.harmonic->half, half) << p.name();
            EXPECT_EQ (p.noise->half, half) << p.name();
            EXPECT_FALSE (p.harmonic->isNoise()) << p.name();
            EXPECT_TRUE (p.noise->isNoise()) << p.name();
        }
    }
}

// One pair of each kind of noise (recorded, synthetic, drum samples) over a recorded and a
// synthetic harmonic source.
TEST_F (CorpusTest, MixturesHaveTheRequestedRatioPeakAndParts)
{
    for (const auto& [harmonicId, noiseId] : { std::pair { "organ", "rain" }, std::pair { "chords-a", "crackle-a" },
                                              std::pair { "piano", "drums-gmrock" }, std::pair { "speech", "pink" } })
        for (float hnr : { 10.0f, 0.0f })
        {
            SCOPED_TRACE (std::string (harmonicId) + " + " + noiseId + ", HNR " + std::to_string (hnr));
            const Corpus::Pair pair { Corpus::find (harmonicId), Corpus::find (noiseId) };
            const auto loud = corpus->mixture (pair, hnr, -1.0f, 1);
            const auto quiet = corpus->mixture (pair, hnr, -21.0f, 1);
            ASSERT_GT (loud.mixture.size(), (size_t) (1.5 * Corpus::sampleRate));
            ASSERT_EQ (loud.harmonic.size(), loud.mixture.size());
            ASSERT_EQ (loud.noise.size(), loud.mixture.size());
            ASSERT_EQ (quiet.mixture.size(), loud.mixture.size());

            const double ratio =
                10.0 * std::log10 (MixtureGenerator::energy (loud.harmonic) / MixtureGenerator::energy (loud.noise));
            EXPECT_NEAR (ratio, hnr, 0.01);

            float peak = 0.0f, worstSum = 0.0f, worstLevel = 0.0f;
            for (size_t i = 0; i < loud.mixture.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (loud.mixture[i])) << "sample " << i;
                peak = std::max (peak, std::abs (loud.mixture[i]));
                worstSum = std::max (worstSum, std::abs (loud.mixture[i] - (loud.harmonic[i] + loud.noise[i])));
                worstLevel = std::max (worstLevel, std::abs (quiet.mixture[i] - 0.1f * loud.mixture[i]));
            }
            EXPECT_NEAR (20.0 * std::log10 (peak), -1.0, 0.01);
            EXPECT_LT (worstSum, 1e-6f);
            EXPECT_LT (worstLevel, 1e-6f); // the quiet mixture is the loud one 20 dB down
        }
}

// The run's seed draws the noise (where a recording is cut, what a generator plays); the same
// seed gives the same samples, and the harmonic recording stays what it is.
TEST_F (CorpusTest, TheSeedChoosesTheNoise)
{
    for (const char* noiseId : { "ocean", "white", "drums-colombo" })
    {
        SCOPED_TRACE (noiseId);
        const Corpus::Pair pair { Corpus::find ("cello"), Corpus::find (noiseId) };
        const auto a = corpus->mixture (pair, 0.0f, -1.0f, 1);
        EXPECT_EQ (corpus->mixture (pair, 0.0f, -1.0f, 1).noise, a.noise);
        const auto b = corpus->mixture (pair, 0.0f, -1.0f, 2);
        EXPECT_NE (b.noise, a.noise);
        const double scale = std::sqrt (MixtureGenerator::energy (b.harmonic) / MixtureGenerator::energy (a.harmonic));
        float worst = 0.0f;
        for (size_t i = 0; i < a.harmonic.size(); ++i)
            worst = std::max (worst, std::abs (b.harmonic[i] - (float) scale * a.harmonic[i]));
        EXPECT_LT (worst, 1e-6f);
    }
}

TEST_F (CorpusTest, AMissingRecordingOrDrumKitIsAnError)
{
    for (bool recordings : { true, false })
    {
        auto paths = Corpus::defaultPaths();
        (recordings ? paths.recordings : paths.drumKits) = "/nonexistent-folder";
        Corpus corpus;
        std::string error;
        EXPECT_FALSE (corpus.load (paths, error));
        EXPECT_NE (error.find ("nonexistent-folder"), std::string::npos) << error;
        if (! recordings)
        {
            EXPECT_NE (error.find ("hydrogen"), std::string::npos) << error;
        }
    }
}
