// Partial tracker: harmonic and noise envelopes, and whole-chain properties on synthetic
// signals.

#include "separation/TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vk;

using vktest::Partial;
using vktest::PreparedFrameTracker;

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

void analyse (PartialTracker& tracker, bool smoothNoise)
{
    tracker.detectPartials();
    tracker.filterPartials();
    if (smoothNoise)
        tracker.extractNoiseEnvelope();
    else
        tracker.extractNoiseEnvelopeSimple();
}

// A frame at 0.3 whose first eight bins are the given rise, analysed at -100 dB.
std::vector<float> analyseLowPeak (PreparedFrameTracker& tracker, const std::vector<float>& rise)
{
    tracker.setThreshold (-100.0f);
    std::vector<float> m ((size_t) smallPoints, 0.3f);
    std::copy (rise.begin(), rise.end(), m.begin());
    tracker.setPreparedFrame (m);
    analyse (tracker, false);
    return m;
}
} // namespace

TEST (EnvelopeTest, SinglePartialSplitsTheSpectrum)
{
    PreparedFrameTracker tracker (smallSize, 44100.0f);
    tracker.setThreshold (-100.0f);
    const auto m = rampWithPeak();
    tracker.setPreparedFrame (m);
    analyse (tracker, false);

    std::vector<Partial> alive;
    ASSERT_TRUE (tracker.getAlivePartials (&alive));
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 10);
    ASSERT_EQ (alive[0].rightIndex, 20);

    std::vector<float> harmo, noise;
    tracker.getHarmonicEnvelope (&harmo);
    tracker.getNoiseEnvelope (&noise);
    ASSERT_EQ (harmo.size(), m.size());
    ASSERT_EQ (noise.size(), m.size());

    for (int i = 0; i < smallPoints; ++i)
    {
        const bool inside = i >= 10 && i <= 20;
        EXPECT_EQ (harmo[(size_t) i], inside ? m[(size_t) i] : 0.0f) << i;
        if (inside)
        {
            // The straight line between the noise at bins 9 and 21.
            const float t = (float) (i - 9) / 12.0f;
            EXPECT_NEAR (noise[(size_t) i], m[9] + t * (m[21] - m[9]), 1e-6f) << i;
        }
        else
        {
            EXPECT_EQ (noise[(size_t) i], m[(size_t) i]) << i;
        }
    }
}

TEST (EnvelopeTest, NoAlivePartialGivesAZeroHarmonicEnvelope)
{
    PreparedFrameTracker tracker (smallSize, 44100.0f);
    tracker.setThreshold (-100.0f);
    std::vector<float> ramp ((size_t) smallPoints);
    for (int i = 0; i < smallPoints; ++i)
        ramp[(size_t) i] = 0.1f + 0.02f * (float) i;
    tracker.setPreparedFrame (ramp);
    analyse (tracker, false);

    std::vector<float> harmo, noise;
    tracker.getHarmonicEnvelope (&harmo);
    tracker.getNoiseEnvelope (&noise);
    EXPECT_EQ (harmo, std::vector<float> ((size_t) smallPoints, 0.0f));
    EXPECT_EQ (noise, ramp);

    // Before any frame at all: both envelopes empty.
    PartialTracker fresh (smallSize, 44100.0f);
    fresh.getHarmonicEnvelope (&harmo);
    EXPECT_TRUE (harmo.empty());
}

TEST (EnvelopeTest, FirstBinsOfTheHarmonicEnvelopeStayAtTheZeroLevel)
{
    // A span from bin 0: the harmonic envelope holds 1e-15 at bins 0 and 1, so the noise
    // envelope keeps the spectrum there and interpolates from bin 1 across the rest.
    PreparedFrameTracker tracker (smallSize, 44100.0f);
    const auto m = analyseLowPeak (tracker, { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.9f, 0.5f, 0.2f });

    std::vector<Partial> alive;
    tracker.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 0);
    ASSERT_EQ (alive[0].rightIndex, 7);

    std::vector<float> harmo, noise;
    tracker.getHarmonicEnvelope (&harmo);
    tracker.getNoiseEnvelope (&noise);
    EXPECT_EQ (harmo[0], 1e-15f);
    EXPECT_EQ (harmo[1], 1e-15f);
    EXPECT_EQ (harmo[2], m[2]);
    EXPECT_NEAR (noise[0], m[0], 1e-7f);
    EXPECT_NEAR (noise[1], m[1], 1e-7f);
    EXPECT_NEAR (noise[4], m[1] + (m[8] - m[1]) * 3.0f / 7.0f, 1e-6f);
}

TEST (EnvelopeTest, NoiseBelowTheFirstNoiseBinStaysNearZero)
{
    // Silence at bins 0-1 and a partial from bin 1: without the guard just before the
    // first noise, the fill would ramp from 0 up to the first noise value.
    PreparedFrameTracker tracker (smallSize, 44100.0f);
    analyseLowPeak (tracker, { 0.0f, 0.0f, 0.1f, 0.3f, 0.5f, 0.9f, 0.5f, 0.2f });

    std::vector<Partial> alive;
    tracker.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 1u);
    ASSERT_EQ (alive[0].leftIndex, 1);
    ASSERT_EQ (alive[0].rightIndex, 7);

    std::vector<float> noise;
    tracker.getNoiseEnvelope (&noise);
    for (int i = 0; i <= 7; ++i)
        EXPECT_LE (noise[(size_t) i], 1e-15f) << i;
    EXPECT_EQ (noise[8], 0.3f);
}

TEST (EnvelopeTest, KeepOnlyPartialsSkipsSpansOutsideTheData)
{
    PartialTracker tracker (smallSize, 44100.0f);
    std::vector<float> data ((size_t) 10, 1.0f);
    std::vector<Partial> partials (4);
    partials[0].leftIndex = 2; partials[0].rightIndex = 3;
    partials[1].leftIndex = 8; partials[1].rightIndex = 10; // reaches outside
    partials[2].leftIndex = 6; partials[2].rightIndex = 5;  // reversed
    partials[3].leftIndex = -1; partials[3].rightIndex = 1; // negative
    tracker.keepOnlyPartials (partials, &data);
    EXPECT_EQ (data, (std::vector<float> { 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 }));
}

TEST (EnvelopeTest, MusicalNoiseIslandsNeedAPast)
{
    // Islands are judged against the last four stored envelopes.
    struct Case
    {
        const char* name;
        int historyWithNoiseAtIsland; // -1: none of the four
        bool survives;
    };
    for (const Case c : { Case { "island new in this frame is removed", -1, false },
                          Case { "island seen in the oldest frame survives", 0, true },
                          Case { "island seen in the newest frame survives", 3, true } })
    {
        PartialTracker tracker (smallSize, 44100.0f);
        const int n = 20;
        for (int h = 0; h < 4; ++h)
        {
            std::vector<float> past ((size_t) n, 0.0f);
            past[0] = past[1] = 0.5f;
            if (h == c.historyWithNoiseAtIsland)
                past[11] = 0.3f;
            auto before = past;
            tracker.processMusicalNoise (&past);
            EXPECT_EQ (past, before) << "the first four frames are never cleaned";
        }
        EXPECT_TRUE (tracker.getNoiseHistory().full());

        std::vector<float> noise ((size_t) n, 0.0f);
        noise[0] = noise[1] = noise[2] = 0.4f;         // a run from bin 0: never an island
        noise[10] = noise[11] = noise[12] = 0.2f;      // the island under test
        noise[19] = 0.1f;                              // a new island at the last bin
        tracker.processMusicalNoise (&noise);

        EXPECT_EQ (noise[0], 0.4f) << c.name;
        EXPECT_EQ (noise[2], 0.4f) << c.name;
        EXPECT_EQ (noise[10], c.survives ? 0.2f : 0.0f) << c.name;
        EXPECT_EQ (noise[12], c.survives ? 0.2f : 0.0f) << c.name;
        EXPECT_EQ (noise[19], 0.0f) << c.name;

        // The stored envelope is the one before the removal.
        const auto& newest = tracker.getNoiseHistory()[3];
        EXPECT_EQ (newest[10], 0.2f) << c.name;
        EXPECT_EQ (newest[19], 0.1f) << c.name;
    }
}

TEST (EnvelopeTest, NoiseTimeSmoothingIsRecursive)
{
    PartialTracker tracker (smallSize, 44100.0f);
    std::vector<float> zeros (8, 0.0f), v;
    v = zeros;
    tracker.timeSmoothNoise (&v);
    EXPECT_EQ (v, zeros);
    for (float expected : { 0.5f, 0.75f, 0.875f })
    {
        v.assign (8, 1.0f);
        tracker.timeSmoothNoise (&v);
        EXPECT_FLOAT_EQ (v[3], expected);
    }
}

TEST (EnvelopeTest, IslandCoveredForFourFramesIsFilledOver)
{
    // Two partials with a short stretch of noise between them (bins 15-16). While that
    // stretch is covered by a partial span for four frames, the noise envelope there is
    // interpolated; when it then shows up as a bare island it is removed and filled over.
    PreparedFrameTracker tracker (smallSize, 44100.0f);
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
        tracker.setPreparedFrame (covered);
        analyse (tracker, false);
    }

    tracker.setPreparedFrame (open);
    analyse (tracker, false);
    std::vector<Partial> alive;
    tracker.getAlivePartials (&alive);
    ASSERT_EQ (alive.size(), 2u);
    ASSERT_EQ (alive[0].rightIndex, 14);
    ASSERT_EQ (alive[1].leftIndex, 17);

    std::vector<float> noise;
    tracker.getNoiseEnvelope (&noise);
    // Removed and interpolated: the line from bin 7 to bin 25.
    EXPECT_NEAR (noise[15], 0.3f, 1e-6f);
    EXPECT_NEAR (noise[16], 0.3f, 1e-6f);

    // One more frame with the stretch open: now it was seen before and survives.
    tracker.setPreparedFrame (open);
    analyse (tracker, false);
    tracker.getNoiseEnvelope (&noise);
    EXPECT_EQ (noise[15], 0.34f);
}

//==============================================================================
// Whole-chain properties on synthesised spectra (44.1 kHz, N = 2048, hop 512).
namespace
{
constexpr float sr = 44100.0f;
constexpr int n = 2048;

const Partial* nearest (const std::vector<Partial>& list, float freq, float maxDistance)
{
    const Partial* best = nullptr;
    for (const auto& p : list)
        if (std::fabs (p.freq - freq) < maxDistance && (best == nullptr || std::fabs (p.freq - freq) < std::fabs (best->freq - freq)))
            best = &p;
    return best;
}
} // namespace

TEST (TrackerChainTest, StationarySineKeepsItsIdentity)
{
    vktest::FrameSynth synth (n, 4);
    const int frames = 100;
    const auto signal = vktest::renderSignal ({ { 1000.0, 0.3 } }, 0.0005, 11, n + frames * synth.getHop(), sr);

    PartialTracker tracker (n, sr);
    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, noiseEnv, harmoEnv;
    std::vector<Partial> out;
    const float target = vktest::melPosition (1000.0f, sr);
    int64_t id = -1;

    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * synth.getHop(), &magns, &phases);
        vktest::runFrame (tracker, magns, &noiseEnv, &harmoEnv);
        tracker.getPartialsRAW (&out);

        if (f == 0)
        {
            EXPECT_TRUE (out.empty());
            continue;
        }
        const Partial* p = nearest (out, target, 0.002f);
        ASSERT_NE (p, nullptr) << "frame " << f;
        if (f == 1)
            id = p->id;
        EXPECT_EQ (p->id, id) << "frame " << f;
        EXPECT_EQ (p->age, f) << "frame " << f;
        EXPECT_EQ (p->state, Partial::ALIVE);
        EXPECT_NEAR (p->predictedFreq, target, 0.001f);
    }
}

TEST (TrackerChainTest, StoppedSineBecomesZombieThenDeadThenGone)
{
    vktest::FrameSynth synth (n, 4);
    const int hop = synth.getHop();
    const int frames = 60;
    // Pure tone without noise, stopping after frame 10's start; the time smoothing lets the
    // peak fade by 6 dB per frame until it drops under the -120 dB floor.
    const auto signal = vktest::renderSignal ({ { 700.0, 0.5, 0, 0, 0, 10 * hop } }, 0.0, 1, n + frames * hop, sr);

    PartialTracker tracker (n, sr);
    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, noiseEnv, harmoEnv;
    std::vector<Partial> out;
    const float target = vktest::melPosition (700.0f, sr);

    int64_t id = -1;
    std::vector<Partial::State> states;
    std::vector<int64_t> zombieAges;
    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * hop, &magns, &phases);
        vktest::runFrame (tracker, magns, &noiseEnv, &harmoEnv);
        tracker.getPartialsRAW (&out);
        if (f == 1)
        {
            const Partial* p = nearest (out, target, 0.002f);
            ASSERT_NE (p, nullptr);
            id = p->id;
        }
        if (f >= 1)
        {
            const int k = PartialTracker::findPartialById (out, (int) id);
            if (k < 0 && ! states.empty() && states.back() == Partial::DEAD)
                break;
            ASSERT_GE (k, 0) << "track lost without dying, frame " << f;
            if (out[(size_t) k].state != Partial::ALIVE || ! states.empty())
            {
                states.push_back (out[(size_t) k].state);
                zombieAges.push_back (out[(size_t) k].zombieAge);
            }
        }
    }

    const std::vector<Partial::State> expected { Partial::ZOMBIE, Partial::ZOMBIE, Partial::DEAD };
    EXPECT_EQ (states, expected);
    EXPECT_EQ (zombieAges, (std::vector<int64_t> { 0, 1, 2 }));
}

TEST (TrackerChainTest, SinesOverNoiseSplitIntoHarmonicAndNoiseEnvelopes)
{
    vktest::FrameSynth synth (n, 4);
    const int hop = synth.getHop();
    const int frames = 12;
    const std::vector<vktest::Tone> tones { { 440.0, 0.2 }, { 1320.0, 0.1 }, { 3100.0, 0.05 } };
    const double noiseAmp = 0.002;
    const auto signal = vktest::renderSignal (tones, noiseAmp, 5, n + frames * hop, sr);

    PartialTracker tracker (n, sr);
    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, noiseEnv, harmoEnv, pre, harmoNorm, noiseNorm;
    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * hop, &magns, &phases);
        vktest::runFrame (tracker, magns, &noiseEnv, &harmoEnv);
    }
    tracker.getPreProcessedMagns (&pre);
    tracker.getHarmonicEnvelope (&harmoNorm);
    tracker.getNoiseEnvelope (&noiseNorm);

    std::vector<Partial> alive;
    tracker.getAlivePartials (&alive);

    for (const auto& tone : tones)
    {
        const float pos = vktest::melPosition ((float) tone.freqHz, sr);
        const Partial* p = nearest (alive, pos, 0.002f);
        ASSERT_NE (p, nullptr) << tone.freqHz;

        // The harmonic envelope is the spectrum over the whole span of the sine's partial.
        for (int i = p->leftIndex; i <= p->rightIndex; ++i)
            ASSERT_EQ (harmoNorm[(size_t) i], pre[(size_t) i]) << tone.freqHz << " bin " << i;

        // Under the sine the noise envelope lies far below the peak, near the noise level
        // around the span (an interpolation between its neighbours, smoothed over time).
        const float peakValue = pre[(size_t) p->peakIndex];
        const float below = noiseNorm[(size_t) p->peakIndex];
        EXPECT_LT (below, peakValue - 30.0f / 120.0f) << tone.freqHz;
        const float lo = std::min (noiseNorm[(size_t) p->leftIndex - 1], noiseNorm[(size_t) p->rightIndex + 1]);
        const float hi = std::max (noiseNorm[(size_t) p->leftIndex - 1], noiseNorm[(size_t) p->rightIndex + 1]);
        EXPECT_GE (below, lo - 6.0f / 120.0f) << tone.freqHz;
        EXPECT_LE (below, hi + 6.0f / 120.0f) << tone.freqHz;

        // On the linear bins the harmonic envelope dominates at the sine, and the mask
        // that the processor derives is close to 1 there.
        const int bin = (int) std::lround (tone.freqHz / (sr / n));
        const float mask = harmoEnv[(size_t) bin] / (harmoEnv[(size_t) bin] + noiseEnv[(size_t) bin]);
        EXPECT_GT (mask, 0.95f) << tone.freqHz;
    }

    // Away from every partial the harmonic envelope is 0 and the noise envelope is the
    // smoothed spectrum.
    int zeroHarmo = 0;
    for (float v : harmoNorm)
        zeroHarmo += v == 0.0f ? 1 : 0;
    EXPECT_GT (zeroHarmo, (int) harmoNorm.size() / 4);
}
