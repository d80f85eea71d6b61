// The partial tracker as a whole: the analysis axis, the way back to linear bins, reset and
// odd frame sizes.

#include "separation/tracker/AWeighting.h"
#include "separation/tracker/PartialTracker.h"
#include "separation/tracker/TrackerTestSupport.h"

#include "dsp/Decibels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace vk;

namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 2048;
constexpr int numBins = fftSize / 2 + 1;
} // namespace

class PartialTrackerTest : public ::testing::Test
{
protected:
    void SetUp() override { tracker.prepare ({ sampleRate, fftSize, 4, fftSize }); }

    PartialTracker tracker;
};

TEST_F (PartialTrackerTest, AWeightingCorrectionStartsAtBin46AndClamps)
{
    std::vector<float> weights;
    AWeighting::computeAWeights (&weights, numBins, sampleRate);

    std::vector<float> v ((size_t) numBins, 0.5f);
    tracker.preProcessAWeighting (&v, true);

    for (int i = 0; i < 46; ++i)
        ASSERT_EQ (v[(size_t) i], 0.5f) << i;
    for (int i = 46; i < numBins; ++i)
    {
        const float expected = std::clamp (((0.5f - 1.0f) * 120.0f - weights[(size_t) i]) / 120.0f + 1.0f, 0.0f, 1.0f);
        ASSERT_FLOAT_EQ (v[(size_t) i], expected) << i;
    }
    // Above 6 kHz the curve is negative: analysis raises the values there.
    EXPECT_GT (v[400], 0.5f);

    // Corrections that leave [0, 1] are clamped; below the start bin nothing is clamped.
    std::vector<float> high ((size_t) numBins, 1.0f), low ((size_t) numBins, 0.0f);
    high[10] = 1.2f;
    tracker.preProcessAWeighting (&high, true);  // raises: clamps at 1
    tracker.preProcessAWeighting (&low, false);  // adds the negative top weights: clamps at 0
    EXPECT_EQ (high[10], 1.2f);
    EXPECT_EQ (high[1000], 1.0f);
    EXPECT_EQ (low[1000], 0.0f);
    EXPECT_GT (low[100], 0.0f); // 2.15 kHz: positive weight
}

TEST_F (PartialTrackerTest, SetDataMapsASineOntoTheMelAxis)
{
    // A sine of amplitude 0.1 (-20 dB) at 3 kHz: after setData its peak sits at the mel
    // position of 3 kHz, at about -20 dB plus the A-weighting correction.
    const float hz = 3000.0f;
    const auto signal = vktest::renderSignal ({ { hz, 0.1 } }, 0.0, 1, fftSize, sampleRate);
    vktest::FrameSynth synth (fftSize, 4);
    std::vector<float> magns, phases;
    synth.analyse (signal.data(), &magns, &phases);

    tracker.setData (magns);
    const auto& pre = tracker.getAnalysisFrame();
    ASSERT_EQ ((int) pre.size(), numBins);

    const int peak = (int) (std::max_element (pre.begin(), pre.end()) - pre.begin());
    const float expectedPos = vktest::melPosition (hz, sampleRate) * (numBins - 1);
    EXPECT_NEAR (peak, expectedPos, 1.5f);

    const float aw = AWeighting::computeA (hz);
    EXPECT_NEAR (pre[(size_t) peak], (-20.0f - aw + 120.0f) / 120.0f, 3.0f / 120.0f);

    // Silence stays at the floor; the values never go negative.
    EXPECT_GE (*std::min_element (pre.begin(), pre.end()), 0.0f);
    EXPECT_LT (pre[5], 0.01f);
}

TEST_F (PartialTrackerTest, NonFiniteInputIsTakenAsSilence)
{
    std::vector<float> magns ((size_t) numBins, 0.01f);
    magns[100] = std::nanf ("");
    magns[200] = INFINITY;
    magns[300] = -INFINITY;
    tracker.setData (magns);
    tracker.detectPartials();
    tracker.filterPartials();
    tracker.extractKetraEnvelope();
    for (float v : tracker.getAnalysisFrame())
        ASSERT_TRUE (std::isfinite (v));
}

//==============================================================================
TEST_F (PartialTrackerTest, DenormDataBringsTheFloorBackAsMinus120dB)
{
    std::vector<float> weights;
    AWeighting::computeAWeights (&weights, numBins, sampleRate);

    // A flat analysis-axis envelope at 0 (-120 dB) comes back at about 1e-6, except where
    // the A-weighting is positive (1-6 kHz) and lifts it before the clamp.
    std::vector<float> env ((size_t) numBins, 0.0f);
    tracker.denormData (&env);
    ASSERT_EQ ((int) env.size(), numBins);
    const float floorAmp = Decibels::DBToAmp (-120.0f);
    for (int i = 0; i < numBins; ++i)
    {
        const float expected = (i >= 46 && weights[(size_t) i] > 0.0f) ? Decibels::DBToAmp (-120.0f + weights[(size_t) i])
                                                                          : floorAmp;
        ASSERT_NEAR (env[(size_t) i], expected, expected * 1e-4f) << i;
    }

    // A flat envelope at -40 dB comes back at -40 dB below 1 kHz (the interior of the
    // inverse bank preserves constants) and with the weighting added above.
    env.assign ((size_t) numBins, 80.0f / 120.0f);
    tracker.denormData (&env);
    for (int i : { 5, 20, 45 })
        EXPECT_NEAR (Decibels::ampToDB (env[(size_t) i]), -40.0f, 0.01f) << i;
    for (int i : { 100, 400, 800 })
        EXPECT_NEAR (Decibels::ampToDB (env[(size_t) i]), -40.0f + weights[(size_t) i], 0.01f) << i;
}

TEST_F (PartialTrackerTest, ResetClearsStateButKeepsSettingsAndCounter)
{
    const auto signal = vktest::renderSignal ({ { 1000.0, 0.3 } }, 0.001, 3, fftSize * 4, sampleRate);
    vktest::FrameSynth synth (fftSize, 4);
    std::vector<float> magns, phases, ketra, harmonic;

    tracker.setThreshold (-110.0f);
    for (int f = 0; f < 6; ++f)
    {
        synth.analyse (signal.data() + f * synth.getHop(), &magns, &phases);
        vktest::runFrame (tracker, magns, &ketra, &harmonic);
    }
    EXPECT_TRUE (tracker.getEnvelopes().getIslandHistory().full());
    EXPECT_EQ (tracker.getAssociation().getNumHistoryEntries(), 2);

    Partial probe;
    probe.genNewId();
    tracker.reset();

    EXPECT_EQ (tracker.getEnvelopes().getIslandHistory().size(), 0);
    EXPECT_EQ (tracker.getAssociation().getNumHistoryEntries(), 0);
    EXPECT_TRUE (tracker.getAnalysisFrame().empty());

    // Identities go on from the counter; they are never reused.
    synth.analyse (signal.data(), &magns, &phases);
    tracker.setData (magns);
    tracker.detectPartials();
    tracker.filterPartials();
    ASSERT_EQ (tracker.getAssociation().getNumHistoryEntries(), 1);
    ASSERT_FALSE (tracker.getAssociation().getHistoryEntry (0).empty());
    EXPECT_GT (tracker.getAssociation().getHistoryEntry (0).front().id, probe.id);

    // reset with a new size re-sizes everything.
    tracker.prepare ({ 48000.0, 1024, 4, 1024 });
    std::vector<float> m2 (513, 0.001f);
    vktest::runFrame (tracker, m2, &ketra, &harmonic);
    EXPECT_EQ (ketra.size(), 513u);
    EXPECT_EQ (harmonic.size(), 513u);
    std::vector<float> half (513, 0.5f);
    tracker.preProcessAWeighting (&half, true);
    EXPECT_EQ (half[20], 0.5f); // 48 kHz, 513 bins: the correction starts at bin 21
    EXPECT_NE (half[22], 0.5f);
}

TEST_F (PartialTrackerTest, SmallAndMismatchedFramesAreSafe)
{
    std::vector<float> ketra, harmonic;

    for (int n : { 0, 1, 2, 3, 4, 5 })
    {
        std::vector<float> m ((size_t) n, 0.5f);
        if (n == 5)
            m = { 0.0f, 0.1f, 0.2f, 0.9f, 0.1f };
        vktest::runFrame (tracker, m, &ketra, &harmonic);
        EXPECT_EQ ((int) ketra.size(), n);
    }

    // A frame of another length than the previous one is not blended with it.
    std::vector<float> big ((size_t) numBins, 0.01f);
    vktest::runFrame (tracker, big, &ketra, &harmonic);
    EXPECT_EQ ((int) harmonic.size(), numBins);
}

//==============================================================================
// Whole-chain properties on synthesised spectra (44.1 kHz, N = 2048, hop 512).
namespace
{
constexpr float sr = sampleRate;
constexpr int n = fftSize;

const Partial* nearest (const std::vector<Partial>& list, float freq, float maxDistance)
{
    const Partial* best = nullptr;
    for (const auto& p : list)
        if (std::fabs (p.freq - freq) < maxDistance && (best == nullptr || std::fabs (p.freq - freq) < std::fabs (best->freq - freq)))
            best = &p;
    return best;
}
} // namespace

TEST_F (PartialTrackerTest, StationarySineKeepsItsIdentity)
{
    vktest::FrameSynth synth (n, 4);
    const int frames = 100;
    const auto signal = vktest::renderSignal ({ { 1000.0, 0.3 } }, 0.0005, 11, n + frames * synth.getHop(), sr);

    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, ketraEnv, harmonicEnv;
    std::vector<Partial> out;
    const float target = vktest::melPosition (1000.0f, sr);
    int64_t id = -1;

    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * synth.getHop(), &magns, &phases);
        vktest::runFrame (tracker, magns, &ketraEnv, &harmonicEnv);
        out = tracker.getPartials();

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
        EXPECT_EQ (p->state, Partial::State::alive);
        EXPECT_NEAR (p->predictedFreq, target, 0.001f);
    }
}

TEST_F (PartialTrackerTest, StoppedSineBecomesZombieThenDeadThenGone)
{
    vktest::FrameSynth synth (n, 4);
    const int hop = synth.getHop();
    const int frames = 60;
    // Pure tone without noise, stopping after frame 10's start; the time smoothing lets the
    // peak fade by 6 dB per frame until it drops under the -120 dB floor.
    const auto signal = vktest::renderSignal ({ { 700.0, 0.5, 0, 0, 0, 10 * hop } }, 0.0, 1, n + frames * hop, sr);

    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, ketraEnv, harmonicEnv;
    std::vector<Partial> out;
    const float target = vktest::melPosition (700.0f, sr);

    int64_t id = -1;
    std::vector<Partial::State> states;
    std::vector<int64_t> zombieAges;
    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * hop, &magns, &phases);
        vktest::runFrame (tracker, magns, &ketraEnv, &harmonicEnv);
        out = tracker.getPartials();
        if (f == 1)
        {
            const Partial* p = nearest (out, target, 0.002f);
            ASSERT_NE (p, nullptr);
            id = p->id;
        }
        if (f >= 1)
        {
            const int k = vktest::findPartialById (out, id);
            if (k < 0 && ! states.empty() && states.back() == Partial::State::dead)
                break;
            ASSERT_GE (k, 0) << "track lost without dying, frame " << f;
            if (out[(size_t) k].state != Partial::State::alive || ! states.empty())
            {
                states.push_back (out[(size_t) k].state);
                zombieAges.push_back (out[(size_t) k].zombieAge);
            }
        }
    }

    const std::vector<Partial::State> expected { Partial::State::zombie, Partial::State::zombie, Partial::State::dead };
    EXPECT_EQ (states, expected);
    EXPECT_EQ (zombieAges, (std::vector<int64_t> { 0, 1, 2 }));
}

TEST_F (PartialTrackerTest, SinesOverNoiseSplitIntoHarmonicAndKetraEnvelopes)
{
    vktest::FrameSynth synth (n, 4);
    const int hop = synth.getHop();
    const int frames = 12;
    const std::vector<vktest::Tone> tones { { 440.0, 0.2 }, { 1320.0, 0.1 }, { 3100.0, 0.05 } };
    const double noiseAmp = 0.002;
    const auto signal = vktest::renderSignal (tones, noiseAmp, 5, n + frames * hop, sr);

    tracker.setThreshold (-100.0f);
    std::vector<float> magns, phases, ketraEnv, harmonicEnv, pre, harmonicNorm, ketraNorm;
    for (int f = 0; f < frames; ++f)
    {
        synth.analyse (signal.data() + f * hop, &magns, &phases);
        vktest::runFrame (tracker, magns, &ketraEnv, &harmonicEnv);
    }
    pre = tracker.getAnalysisFrame();
    tracker.getHarmonicEnvelope (&harmonicNorm);
    tracker.getKetraEnvelope (&ketraNorm);

    std::vector<Partial> alive;
    tracker.getAssociation().getAlivePartials (&alive);

    for (const auto& tone : tones)
    {
        const float pos = vktest::melPosition ((float) tone.freqHz, sr);
        const Partial* p = nearest (alive, pos, 0.002f);
        ASSERT_NE (p, nullptr) << tone.freqHz;

        // The harmonic envelope is the spectrum over the whole span of the sine's partial.
        for (int i = p->leftIndex; i <= p->rightIndex; ++i)
            ASSERT_EQ (harmonicNorm[(size_t) i], pre[(size_t) i]) << tone.freqHz << " bin " << i;

        // Under the sine the ketra envelope lies far below the peak, near the noise level
        // around the span (an interpolation between its neighbours, smoothed over time).
        const float peakValue = pre[(size_t) p->peakIndex];
        const float below = ketraNorm[(size_t) p->peakIndex];
        EXPECT_LT (below, peakValue - 30.0f / 120.0f) << tone.freqHz;
        const float lo = std::min (ketraNorm[(size_t) p->leftIndex - 1], ketraNorm[(size_t) p->rightIndex + 1]);
        const float hi = std::max (ketraNorm[(size_t) p->leftIndex - 1], ketraNorm[(size_t) p->rightIndex + 1]);
        EXPECT_GE (below, lo - 6.0f / 120.0f) << tone.freqHz;
        EXPECT_LE (below, hi + 6.0f / 120.0f) << tone.freqHz;

        // On the linear bins the harmonic envelope dominates at the sine, and the mask
        // that the processor derives is close to 1 there.
        const int bin = (int) std::lround (tone.freqHz / (sr / n));
        const float mask = harmonicEnv[(size_t) bin] / (harmonicEnv[(size_t) bin] + ketraEnv[(size_t) bin]);
        EXPECT_GT (mask, 0.95f) << tone.freqHz;
    }

    // Away from every partial the harmonic envelope is 0 and the ketra envelope is the
    // smoothed spectrum.
    int zeroHarmonic = 0;
    for (float v : harmonicNorm)
        zeroHarmonic += v == 0.0f ? 1 : 0;
    EXPECT_GT (zeroHarmonic, (int) harmonicNorm.size() / 4);
}
