// Partial tracker: data model, A-weighting, pre-processing and the way back to linear bins.

#include "separation/AWeighting.h"
#include "separation/KalmanFilter.h"
#include "separation/PartialTracker.h"
#include "separation/TrackerTestSupport.h"

#include "dsp/Decibels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace vk;

using vktest::Partial;

namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 2048;
constexpr int numBins = fftSize / 2 + 1;
} // namespace

//==============================================================================
TEST (AWeightingTest, MatchesTheStandardCurve)
{
    // IEC 61672 table values (dB, to the table's precision) at the exact base-10
    // frequencies behind the nominal ones (31.5 Hz is 31.62 Hz, 16 kHz is 15.85 kHz).
    struct Case { float hz; float dB; float tol; };
    const Case cases[] = {
        { 31.623f, -39.4f, 0.1f }, { 100.0f, -19.1f, 0.1f }, { 1000.0f, 0.0f, 0.02f },
        { 1995.3f, 1.2f, 0.1f },   { 3981.1f, 1.0f, 0.1f },  { 10000.0f, -2.5f, 0.1f },
        { 15849.0f, -6.6f, 0.1f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (AWeighting::computeA (c.hz), c.dB, c.tol) << c.hz << " Hz";

    EXPECT_EQ (AWeighting::computeA (0.0f), -70.0f);
    EXPECT_EQ (AWeighting::computeR (0.0f), 0.0f);
    // Far below the audible range R_A falls under the zero threshold: the -70 dB floor.
    EXPECT_EQ (AWeighting::computeA (1.0e-4f), -70.0f);
}

TEST (AWeightingTest, TableMatchesSingleBins)
{
    std::vector<float> weights;
    AWeighting::computeAWeights (&weights, numBins, sampleRate);
    ASSERT_EQ ((int) weights.size(), numBins);
    EXPECT_EQ (weights[0], -70.0f);

    for (int bin : { 1, 46, 47, 100, 512, 1024 })
    {
        EXPECT_FLOAT_EQ (weights[(size_t) bin], AWeighting::computeAWeight (bin, numBins, sampleRate));
        EXPECT_FLOAT_EQ (weights[(size_t) bin], AWeighting::computeA ((float) bin * (sampleRate / fftSize)));
    }

    // Degenerate tables do not divide by zero.
    AWeighting::computeAWeights (&weights, 1, sampleRate);
    ASSERT_EQ (weights.size(), 1u);
    EXPECT_EQ (weights[0], -70.0f);
    AWeighting::computeAWeights (&weights, 0, sampleRate);
    EXPECT_TRUE (weights.empty());
}

//==============================================================================
TEST (KalmanFilterTest, UpdateFollowsTheScalarRecursion)
{
    KalmanFilter k (0.01f, 0.01f, 5.0f);
    k.initEstimate (0.2f);

    // Gain 0.5, estimate halfway, error (0.5 · 0.01) + |0.2 - 0.25| · 5.
    EXPECT_FLOAT_EQ (k.updateEstimate (0.3f), 0.25f);
    EXPECT_FLOAT_EQ (k.getKalmanGain(), 0.5f);
    EXPECT_NEAR (k.getEstimateError(), 0.005f + 0.25f, 1e-6f);

    // The grown error now trusts the measurement much more.
    const float gain = 0.255f / (0.255f + 0.01f);
    EXPECT_NEAR (k.updateEstimate (0.3f), 0.25f + gain * 0.05f, 1e-6f);
    EXPECT_NEAR (k.getKalmanGain(), gain, 1e-6f);

    // A repeated measurement converges on it.
    for (int i = 0; i < 50; ++i)
        k.updateEstimate (0.3f);
    EXPECT_NEAR (k.updateEstimate (0.3f), 0.3f, 1e-6f);
}

//==============================================================================
TEST (PartialTest, DefaultsAndOrderings)
{
    Partial p;
    EXPECT_EQ (p.id, -1);
    EXPECT_EQ (p.state, Partial::ALIVE);
    EXPECT_FALSE (p.wasAlive);
    EXPECT_EQ (p.age, 0);
    EXPECT_EQ (p.zombieAge, 0);
    EXPECT_EQ (p.peakIndex, 0);
    EXPECT_EQ (p.freq, 0.0f);
    EXPECT_EQ ((int) Partial::ALIVE, 0);
    EXPECT_EQ ((int) Partial::ZOMBIE, 1);
    EXPECT_EQ ((int) Partial::DEAD, 2);

    Partial a, b;
    a.freq = 0.1f; b.freq = 0.2f;
    a.amp = 0.9f;  b.amp = 0.3f;
    a.id = 7;      b.id = 3;
    a.cookie = 1;  b.cookie = 2;
    EXPECT_TRUE (Partial::freqLess (a, b));
    EXPECT_FALSE (Partial::freqLess (b, a));
    EXPECT_TRUE (Partial::ampLess (b, a));
    EXPECT_TRUE (Partial::idLess (b, a));
    EXPECT_TRUE (Partial::cookieLess (a, b));
    EXPECT_FALSE (Partial::freqLess (a, a)); // strict
}

TEST (PartialTest, IdentitiesAreUniqueAcrossThreads)
{
    // The counter is shared by every tracker of the process, and hosts run instances on
    // several threads: no identity may be handed out twice.
    constexpr int perThread = 20000;
    std::vector<int64_t> ids[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
    {
        ids[t].reserve (perThread);
        threads[t] = std::thread ([&ids, t] {
            for (int i = 0; i < perThread; ++i)
            {
                Partial p;
                p.genNewId();
                ids[t].push_back (p.id);
            }
        });
    }
    for (auto& th : threads)
        th.join();

    std::vector<int64_t> all (ids[0]);
    all.insert (all.end(), ids[1].begin(), ids[1].end());
    std::sort (all.begin(), all.end());
    EXPECT_TRUE (std::adjacent_find (all.begin(), all.end()) == all.end());

    // Each thread sees its own identities increase, and the next one follows all of them.
    for (const auto& v : ids)
        EXPECT_TRUE (std::is_sorted (v.begin(), v.end()));
    Partial next;
    next.genNewId();
    EXPECT_GT (next.id, all.back());
}

//==============================================================================
class PreProcessTest : public ::testing::Test
{
protected:
    PartialTracker tracker { fftSize, sampleRate };
};

TEST_F (PreProcessTest, TimeSmoothingIsRecursiveAndStartsFresh)
{
    std::vector<float> zeros ((size_t) numBins, 0.0f), ones ((size_t) numBins, 1.0f), v;

    v = zeros;
    tracker.preProcessTimeSmooth (&v); // first frame: passes unchanged
    EXPECT_EQ (v, zeros);

    v = ones;
    tracker.preProcessTimeSmooth (&v);
    EXPECT_FLOAT_EQ (v[10], 0.5f);
    v = ones;
    tracker.preProcessTimeSmooth (&v);
    EXPECT_FLOAT_EQ (v[10], 0.75f);

    // reset forgets the previous frame.
    tracker.reset();
    v = ones;
    tracker.preProcessTimeSmooth (&v);
    EXPECT_EQ (v, ones);

    // A coefficient of 0 disables the smoothing.
    tracker.setTimeSmoothCoeff (0.0f);
    v = zeros;
    tracker.preProcessTimeSmooth (&v);
    EXPECT_EQ (v, zeros);
}

TEST_F (PreProcessTest, AWeightingCorrectionStartsAtBin46AndClamps)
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

    // The single-value form excludes the start bin itself.
    EXPECT_EQ (tracker.processAWeighting (46, numBins, 0.5f, true), 0.5f);
    EXPECT_FLOAT_EQ (tracker.processAWeighting (47, numBins, 0.5f, true), v[47]);
    EXPECT_EQ (tracker.processAWeighting (5, numBins, 0.5f, true), 0.5f);
}

TEST_F (PreProcessTest, SetDataMapsASineOntoTheMelAxis)
{
    // A sine of amplitude 0.1 (-20 dB) at 3 kHz: after setData its peak sits at the mel
    // position of 3 kHz, at about -20 dB plus the A-weighting correction.
    const float hz = 3000.0f;
    const auto signal = vktest::renderSignal ({ { hz, 0.1 } }, 0.0, 1, fftSize, sampleRate);
    vktest::FrameSynth synth (fftSize, 4);
    std::vector<float> magns, phases, pre;
    synth.analyse (signal.data(), &magns, &phases);

    tracker.setData (magns);
    tracker.getPreProcessedMagns (&pre);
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

TEST_F (PreProcessTest, NonFiniteInputIsTakenAsSilence)
{
    std::vector<float> magns ((size_t) numBins, 0.01f), pre;
    magns[100] = std::nanf ("");
    magns[200] = INFINITY;
    magns[300] = -INFINITY;
    tracker.setData (magns);
    tracker.detectPartials();
    tracker.filterPartials();
    tracker.extractNoiseEnvelope();
    tracker.getPreProcessedMagns (&pre);
    for (float v : pre)
        ASSERT_TRUE (std::isfinite (v));
}

//==============================================================================
TEST_F (PreProcessTest, DenormDataBringsTheFloorBackAsMinus120dB)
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

TEST_F (PreProcessTest, DenormBinIndexStaysInRange)
{
    EXPECT_EQ (tracker.denormBinIndex (0), 0);
    EXPECT_EQ (tracker.denormBinIndex (fftSize / 2), fftSize / 2 - 1);
    EXPECT_EQ (tracker.denormBinIndex (-10), 0);
    EXPECT_EQ (tracker.denormBinIndex (5000), fftSize / 2 - 1);

    // An analysis index at the mel position of 1 kHz maps to the bin of 1 kHz.
    const int index = (int) std::lround (vktest::melPosition (1000.0f, sampleRate) * fftSize / 2);
    EXPECT_NEAR (tracker.denormBinIndex (index), 1000.0f / (sampleRate / fftSize), 1.5f);

    int previous = 0;
    for (int i = 0; i <= fftSize / 2; ++i)
    {
        const int b = tracker.denormBinIndex (i);
        ASSERT_GE (b, previous);
        ASSERT_LE (b, fftSize / 2 - 1);
        previous = b;
    }
}

TEST_F (PreProcessTest, DenormPartialsGivesHzAndLinearAmplitude)
{
    std::vector<float> weights;
    AWeighting::computeAWeights (&weights, numBins, sampleRate);

    struct Case { float hz; float dB; };
    for (const Case c : { Case { 500.0f, -30.0f }, Case { 4000.0f, -30.0f } })
    {
        Partial p;
        p.freq = vktest::melPosition (c.hz, sampleRate);
        p.amp = (c.dB + 120.0f) / 120.0f;
        p.peakIndex = p.leftIndex = p.rightIndex = (int) std::lround (p.freq * fftSize / 2);
        std::vector<Partial> list { p };
        tracker.denormPartials (&list);

        EXPECT_NEAR (list[0].freq, c.hz, c.hz * 1e-4f);
        const int bin = (int) (list[0].freq / (sampleRate / fftSize));
        const float expectedDB = bin > 46 ? c.dB + weights[(size_t) bin] : c.dB;
        EXPECT_NEAR (Decibels::ampToDB (list[0].amp), expectedDB, 0.01f) << c.hz;
        EXPECT_NEAR (list[0].peakIndex, c.hz / (sampleRate / fftSize), 1.5f);

        tracker.partialsAmpToAmpDB (&list);
        EXPECT_NEAR (list[0].amp, expectedDB, 0.01f);
    }
}

TEST_F (PreProcessTest, ResetClearsStateButKeepsSettingsAndCounter)
{
    const auto signal = vktest::renderSignal ({ { 1000.0, 0.3 } }, 0.001, 3, fftSize * 4, sampleRate);
    vktest::FrameSynth synth (fftSize, 4);
    std::vector<float> magns, phases, noise, harmo;

    tracker.setThreshold (-110.0f);
    for (int f = 0; f < 6; ++f)
    {
        synth.analyse (signal.data() + f * synth.getHop(), &magns, &phases);
        vktest::runFrame (tracker, magns, &noise, &harmo);
    }
    EXPECT_TRUE (tracker.getNoiseHistory().full());
    EXPECT_EQ (tracker.getNumHistoryEntries(), 2);

    Partial probe;
    probe.genNewId();
    tracker.reset();

    EXPECT_FALSE (tracker.getNoiseHistory().full());
    EXPECT_EQ (tracker.getNoiseHistory().size(), 0);
    EXPECT_EQ (tracker.getNumHistoryEntries(), 0);
    std::vector<float> pre;
    tracker.getPreProcessedMagns (&pre);
    EXPECT_TRUE (pre.empty());
    EXPECT_FLOAT_EQ (tracker.getThreshold (0), 10.0f / 120.0f);

    // Identities go on from the counter; they are never reused.
    synth.analyse (signal.data(), &magns, &phases);
    tracker.setData (magns);
    tracker.detectPartials();
    tracker.filterPartials();
    ASSERT_EQ (tracker.getNumHistoryEntries(), 1);
    ASSERT_FALSE (tracker.getHistoryEntry (0).empty());
    EXPECT_GT (tracker.getHistoryEntry (0).front().id, probe.id);

    // reset with a new size re-sizes everything.
    tracker.prepare (1024, 48000.0f);
    std::vector<float> m2 (513, 0.001f);
    vktest::runFrame (tracker, m2, &noise, &harmo);
    EXPECT_EQ (noise.size(), 513u);
    EXPECT_EQ (harmo.size(), 513u);
    EXPECT_EQ (tracker.processAWeighting (21, 513, 0.5f, true), 0.5f); // 48 kHz, 513 bins: start bin 21
    EXPECT_NE (tracker.processAWeighting (22, 513, 0.5f, true), 0.5f);
}

TEST (PartialTrackerSizeTest, SmallAndMismatchedFramesAreSafe)
{
    PartialTracker tracker (fftSize, sampleRate);
    std::vector<float> noise, harmo;

    for (int n : { 0, 1, 2, 3, 4, 5 })
    {
        std::vector<float> m ((size_t) n, 0.5f);
        if (n == 5)
            m = { 0.0f, 0.1f, 0.2f, 0.9f, 0.1f };
        vktest::runFrame (tracker, m, &noise, &harmo);
        EXPECT_EQ ((int) noise.size(), n);
    }

    // A frame of another length than the previous one is not blended with it.
    std::vector<float> big ((size_t) numBins, 0.01f);
    vktest::runFrame (tracker, big, &noise, &harmo);
    EXPECT_EQ ((int) harmo.size(), numBins);
}
