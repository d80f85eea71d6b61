// The harmonic and ketra envelopes of a frame on the analysis axis.

#include "separation/tracker/PartialEnvelopes.h"
#include "separation/tracker/TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vk;

using vktest::PreparedFramePath;

namespace
{
constexpr int smallSize = 64;
constexpr int smallPoints = smallSize / 2 + 1;

// A rising ramp (no interior maxima) with one peak spanning bins 10-20.
std::vector<float> rampWithPeak()
{
    std::vector<float> m ((size_t) smallPoints);
    for (int i = 0; i < smallPoints; ++i)
        m[(size_t) i] = 0.2f + 0.01f * (float) i;
    const float peak[] = { 0.2f, 0.4f, 0.6f, 0.75f, 0.85f, 0.9f, 0.85f, 0.75f, 0.6f, 0.4f, 0.2f };
    for (int i = 0; i < 11; ++i)
        m[(size_t) (10 + i)] = peak[i];
    return m;
}

// One frame through detection and association, then the envelopes without smoothing.
void analyse (PreparedFramePath& path, const std::vector<float>& frame)
{
    path.detect (frame);
    path.associate();
    path.extract (false);
}

// A frame at 0.3 whose first eight bins are the given rise, analysed at -100 dB.
std::vector<float> analyseLowPeak (PreparedFramePath& path, const std::vector<float>& rise)
{
    path.setThreshold (-100.0f);
    std::vector<float> m ((size_t) smallPoints, 0.3f);
    std::copy (rise.begin(), rise.end(), m.begin());
    analyse (path, m);
    return m;
}
} // namespace

TEST (PartialEnvelopes, SinglePartialSplitsTheSpectrum)
{
    PreparedFramePath tracker (smallSize);
    tracker.setThreshold (-100.0f);
    const auto m = rampWithPeak();
    analyse (tracker, m);

    std::vector<Partial> alive;
    ASSERT_TRUE (tracker.association.getAlivePartials (&alive));
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 10);
    ASSERT_EQ (alive[0].rightIndex, 20);

    std::vector<float> harmonic, ketra;
    harmonic = tracker.envelopes.getHarmonicEnvelope();
    ketra = tracker.envelopes.getKetraEnvelope();
    ASSERT_EQ (harmonic.size(), m.size());
    ASSERT_EQ (ketra.size(), m.size());

    for (int i = 0; i < smallPoints; ++i)
    {
        const bool inside = i >= 10 && i <= 20;
        EXPECT_EQ (harmonic[(size_t) i], inside ? m[(size_t) i] : 0.0f) << i;
        if (inside)
        {
            // The straight line between the noise at bins 9 and 21.
            const float t = (float) (i - 9) / 12.0f;
            EXPECT_NEAR (ketra[(size_t) i], m[9] + t * (m[21] - m[9]), 1e-6f) << i;
        }
        else
        {
            EXPECT_EQ (ketra[(size_t) i], m[(size_t) i]) << i;
        }
    }
}

TEST (PartialEnvelopes, NoAlivePartialGivesAZeroHarmonicEnvelope)
{
    PreparedFramePath tracker (smallSize);
    tracker.setThreshold (-100.0f);
    std::vector<float> ramp ((size_t) smallPoints);
    for (int i = 0; i < smallPoints; ++i)
        ramp[(size_t) i] = 0.1f + 0.02f * (float) i;
    analyse (tracker, ramp);

    std::vector<float> harmonic, ketra;
    harmonic = tracker.envelopes.getHarmonicEnvelope();
    ketra = tracker.envelopes.getKetraEnvelope();
    EXPECT_EQ (harmonic, std::vector<float> ((size_t) smallPoints, 0.0f));
    EXPECT_EQ (ketra, ramp);

    // Before any frame at all: both envelopes empty.
    PartialTracker fresh;
    fresh.prepare ({ 44100.0f, smallSize, 4, smallSize });
    fresh.getHarmonicEnvelope (&harmonic);
    EXPECT_TRUE (harmonic.empty());
}

TEST (PartialEnvelopes, FirstBinsOfTheHarmonicEnvelopeStayAtTheZeroLevel)
{
    // A span from bin 0: the harmonic envelope holds 1e-15 at bins 0 and 1, so the ketra
    // envelope keeps the spectrum there and interpolates from bin 1 across the rest.
    PreparedFramePath tracker (smallSize);
    const auto m = analyseLowPeak (tracker, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.9f, 0.5f, 0.2f });

    std::vector<Partial> alive;
    tracker.association.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 0);
    ASSERT_EQ (alive[0].rightIndex, 7);

    std::vector<float> harmonic, ketra;
    harmonic = tracker.envelopes.getHarmonicEnvelope();
    ketra = tracker.envelopes.getKetraEnvelope();
    EXPECT_EQ (harmonic[0], 1e-15f);
    EXPECT_EQ (harmonic[1], 1e-15f);
    EXPECT_EQ (harmonic[2], m[2]);
    EXPECT_NEAR (ketra[0], m[0], 1e-7f);
    EXPECT_NEAR (ketra[1], m[1], 1e-7f);
    EXPECT_NEAR (ketra[4], m[1] + (m[8] - m[1]) * 3.0f / 7.0f, 1e-6f);
}

TEST (PartialEnvelopes, KetraBelowItsFirstBinStaysNearZero)
{
    // Silence at bins 0-1 and a partial from bin 1: without the guard just before the
    // first noise, the fill would ramp from 0 up to the first noise value.
    PreparedFramePath tracker (smallSize);
    analyseLowPeak (tracker, { 0.0f, 0.0f, 0.1f, 0.3f, 0.5f, 0.9f, 0.5f, 0.2f });

    std::vector<Partial> alive;
    tracker.association.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 1);
    ASSERT_EQ (alive[0].rightIndex, 7);

    std::vector<float> ketra;
    ketra = tracker.envelopes.getKetraEnvelope();
    for (int i = 0; i <= 7; ++i)
        EXPECT_LE (ketra[(size_t) i], 1e-15f) << i;
    EXPECT_EQ (ketra[8], 0.3f);
}

TEST (PartialEnvelopes, KeepOnlyPartialsSkipsSpansOutsideTheData)
{
    PartialEnvelopes envelopes;
    envelopes.prepare (vktest::specFor (smallSize));
    std::vector<float> data ((size_t) 10, 1.0f);
    std::vector<Partial> partials (4);
    partials[0].leftIndex = 2; partials[0].rightIndex = 3;
    partials[1].leftIndex = 8; partials[1].rightIndex = 10; // reaches outside
    partials[2].leftIndex = 6; partials[2].rightIndex = 5;  // reversed
    partials[3].leftIndex = -1; partials[3].rightIndex = 1; // negative
    envelopes.keepOnlyPartials (partials, &data);
    EXPECT_EQ (data, (std::vector<float> { 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }));
}

TEST (PartialEnvelopes, IslandsNeedAPast)
{
    // Islands are judged against the last four stored envelopes.
    struct Case
    {
        const char* name;
        int historyWithKetraAtIsland; // -1: none of the four
        bool survives;
    };
    for (const Case c : { Case { "island new in this frame is removed", -1, false },
                          Case { "island seen in the oldest frame survives", 0, true },
                          Case { "island seen in the newest frame survives", 3, true } })
    {
        PartialEnvelopes envelopes;
        envelopes.prepare (vktest::specFor (smallSize));
        const int n = 20;
        for (int h = 0; h < 4; ++h)
        {
            std::vector<float> past ((size_t) n, 0.0f);
            past[0] = past[1] = 0.5f;
            if (h == c.historyWithKetraAtIsland)
                past[11] = 0.3f;
            auto before = past;
            envelopes.removeIslands (&past);
            EXPECT_EQ (past, before) << "the first four frames are never cleaned";
        }
        EXPECT_TRUE (envelopes.getIslandHistory().full());

        std::vector<float> ketra ((size_t) n, 0.0f);
        ketra[0] = ketra[1] = ketra[2] = 0.4f;         // a run from bin 0: never an island
        ketra[10] = ketra[11] = ketra[12] = 0.2f;      // the island under test
        ketra[19] = 0.1f;                              // a new island at the last bin
        envelopes.removeIslands (&ketra);

        EXPECT_EQ (ketra[0], 0.4f) << c.name;
        EXPECT_EQ (ketra[2], 0.4f) << c.name;
        EXPECT_EQ (ketra[10], c.survives ? 0.2f : 0.0f) << c.name;
        EXPECT_EQ (ketra[12], c.survives ? 0.2f : 0.0f) << c.name;
        EXPECT_EQ (ketra[19], 0.0f) << c.name;

        // The stored envelope is the one before the removal.
        const auto& newest = envelopes.getIslandHistory()[3];
        EXPECT_EQ (newest[10], 0.2f) << c.name;
        EXPECT_EQ (newest[19], 0.1f) << c.name;
    }
}

TEST (PartialEnvelopes, TimeSmoothingIsRecursiveAndStartsFresh)
{
    PartialEnvelopes envelopes;
    envelopes.prepare (vktest::specFor (smallSize));
    std::vector<float> zeros (8, 0.0f), v;
    v = zeros;
    envelopes.timeSmooth (&v); // first frame: passes unchanged
    EXPECT_EQ (v, zeros);
    for (float expected : { 0.5f, 0.75f, 0.875f })
    {
        v.assign (8, 1.0f);
        envelopes.timeSmooth (&v);
        EXPECT_FLOAT_EQ (v[3], expected);
    }

    // reset forgets the previous frame; so does a frame of another length.
    envelopes.reset();
    v.assign (8, 1.0f);
    envelopes.timeSmooth (&v);
    EXPECT_EQ (v, std::vector<float> (8, 1.0f));
    v.assign (5, 0.0f);
    envelopes.timeSmooth (&v);
    EXPECT_EQ (v, std::vector<float> (5, 0.0f));
}

TEST (PartialEnvelopes, IslandCoveredForFourFramesIsFilledOver)
{
    // Two partials with a short stretch of noise between them (bins 15-16). While that
    // stretch is covered by a partial span for four frames, the ketra envelope there is
    // interpolated; when it then shows up as a bare island it is removed and filled over.
    PreparedFramePath tracker (smallSize);
    tracker.setThreshold (-100.0f);

    std::vector<float> covered ((size_t) smallPoints, 0.3f), open;
    // Peak A over 8-17 (its right flank runs across 15-16), peak B over 17-24.
    const float a[] = { 0.2f, 0.5f, 0.7f, 0.9f, 0.7f, 0.5f, 0.4f, 0.35f, 0.3f, 0.18f };
    for (int i = 0; i < 10; ++i)
        covered[(size_t) (8 + i)] = a[i];
    const float b[] = { 0.5f, 0.8f, 0.95f, 0.8f, 0.5f, 0.3f, 0.15f };
    for (int i = 0; i < 7; ++i)
        covered[(size_t) (18 + i)] = b[i];

    // The same frame with A narrower: 15-16 become a bump of noise between the two spans,
    // too low for the threshold and too prominent to be glued to either neighbour.
    open = covered;
    open[14] = 0.25f; // A's right foot
    open[15] = 0.34f;
    open[16] = 0.34f;
    open[17] = 0.2f;  // B's left foot

    for (int f = 0; f < 5; ++f)
    {
        analyse (tracker, covered);
    }

    analyse (tracker, open);
    std::vector<Partial> alive;
    tracker.association.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 2u);
    ASSERT_EQ (alive[0].rightIndex, 14);
    ASSERT_EQ (alive[1].leftIndex, 17);

    std::vector<float> ketra;
    ketra = tracker.envelopes.getKetraEnvelope();
    // Removed and interpolated: the line from bin 7 to bin 25.
    EXPECT_NEAR (ketra[15], 0.3f, 1e-6f);
    EXPECT_NEAR (ketra[16], 0.3f, 1e-6f);

    // One more frame with the stretch open: now it was seen before and survives.
    analyse (tracker, open);
    ketra = tracker.envelopes.getKetraEnvelope();
    EXPECT_EQ (ketra[15], 0.34f);
}

