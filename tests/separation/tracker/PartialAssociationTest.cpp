// Frame-to-frame association, checked against a straightforward re-implementation of the
// PARSHL-style association and on hand-made cases.

#include "separation/tracker/PartialAssociation.h"
#include "separation/tracker/TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace vk;

namespace
{
// The naive tolerance and the peak bins of the random frames both rely on this size.
constexpr int fftSize = 2048;
constexpr float sampleRate = 44100.0f;

//==============================================================================
// The reference: every previous partial scans every current one, and the owner of a
// track is searched in the whole list; no index, no window.
namespace naive
{
float tolerance (float f)
{
    const int bin = (int) ((float) fftSize * f * 0.5f);
    const float coeff = (float) (1.0 - 0.75 * bin / (fftSize * 0.5));
    return (float) (0.01 * (double) coeff);
}

// Both lists are sorted by frequency, then passes repeat until nothing changes. A tracked previous
// partial claims a free current partial within tolerance if its track has no holder yet, or if the
// current holder is farther from it. In that case the old holder is freed, and a later pass may
// hand the freed partial to another track.
void associate (const std::vector<Partial>& prevIn, std::vector<Partial>* current, std::vector<Partial>* remaining)
{
    auto& cur = *current;
    std::sort (cur.begin(), cur.end(), Partial::freqLess);
    auto prev = prevIn;
    std::sort (prev.begin(), prev.end(), Partial::freqLess);

    // An empty previous list skips the passes, so every current partial ends up in remaining.
    bool changed = ! prev.empty();
    while (changed)
    {
        changed = false;
        for (const auto& p : prev)
        {
            if (p.id == -1)
                continue; // a partial without a track has nothing to hand on
            for (auto& c : cur)
            {
                if (c.id != -1)
                    continue;
                const float d = std::fabs (p.freq - c.freq);
                // Written as !(tol > d) so that a distance exactly equal to the tolerance, or a
                // NaN, is rejected.
                if (! (tolerance (c.freq) > d))
                    continue;

                Partial* owner = nullptr;
                for (auto& o : cur)
                    if (o.id == p.id)
                    {
                        owner = &o;
                        break;
                    }

                // A tie in distance keeps the existing holder, which keeps the passes from
                // swapping the same pair forever.
                if (owner == nullptr || std::fabs (p.freq - owner->freq) > d)
                {
                    // The identity, age and Kalman filter move to the new partial, so the track's
                    // age and smoothing carry on from the previous frame.
                    c.id = p.id;
                    c.age = p.age;
                    c.kalmanFilter = p.kalmanFilter;
                    if (owner != nullptr)
                        owner->id = -1;
                    changed = true;
                }
            }
        }
    }

    // Matched partials gain one in age, become alive with wasAlive set, and step their filter with
    // the measured frequency. Unmatched ones go to remaining in frequency order, and the current
    // list keeps only the matched ones.
    std::vector<Partial> associated;
    remaining->clear();
    for (auto& c : cur)
    {
        if (c.id == -1)
        {
            remaining->push_back (c);
            continue;
        }
        c.age += 1;
        c.state = Partial::State::alive;
        c.wasAlive = true;
        c.predictedFreq = c.kalmanFilter.updateEstimate (c.freq);
        associated.push_back (c);
    }
    cur = associated;
}

// One filterPartials step from (detections, previous state); newborn identities are
// numbered from firstNewId. Returns the output list and the new state.
void filter (const std::vector<Partial>& detections, const std::vector<Partial>& prev, int64_t firstNewId,
             std::vector<Partial>* output, std::vector<Partial>* state)
{
    std::vector<Partial> current = detections, remaining;
    associate (prev, &current, &remaining);

    // Previous partials whose identity was not carried forward are aged. An alive one becomes a
    // zombie with zombieAge 0, and a zombie gains one, turning dead at 2. Dead ones are dropped,
    // so a lost track shows as zombie 0, zombie 1, dead, then disappears.
    for (const auto& p : prev)
    {
        bool carried = false;
        for (const auto& c : current)
            carried = carried || c.id == p.id;
        if (carried || p.state == Partial::State::dead)
            continue;

        Partial copy = p;
        if (p.state == Partial::State::alive)
        {
            copy.state = Partial::State::zombie;
            copy.zombieAge = 0;
        }
        else
        {
            copy.zombieAge = p.zombieAge + 1;
            copy.state = copy.zombieAge >= 2 ? Partial::State::dead : Partial::State::zombie;
        }
        // A zombie keeps its last measured frequency, and its filter is stepped with that value,
        // so the prediction moves towards it.
        copy.predictedFreq = copy.kalmanFilter.updateEstimate (copy.freq);
        current.push_back (copy);
    }

    *output = current;
    // The output was copied before this loop, so newborn partials appear only in the state. They
    // are numbered consecutively in the frequency order of remaining, starting at firstNewId.
    for (auto& r : remaining)
    {
        r.id = firstNewId++;
        current.push_back (r);
    }
    std::sort (current.begin(), current.end(), Partial::freqLess);
    *state = current;
}
} // namespace naive

//==============================================================================
::testing::AssertionResult samePartials (const std::vector<Partial>& a, const std::vector<Partial>& b)
{
    // Every field is compared with exact equality, including the Kalman gain and error, so the two
    // implementations must perform the same float operations in the same order.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();

    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        const bool same = x.peakIndex == y.peakIndex && x.leftIndex == y.leftIndex && x.rightIndex == y.rightIndex
                          && x.freq == y.freq && x.amp == y.amp && x.id == y.id
                          && x.state == y.state && x.wasAlive == y.wasAlive && x.zombieAge == y.zombieAge
                          && x.age == y.age && x.predictedFreq == y.predictedFreq
                          && x.kalmanFilter.getKalmanGain() == y.kalmanFilter.getKalmanGain()
                          && x.kalmanFilter.getEstimateError() == y.kalmanFilter.getEstimateError();
        if (! same)
            return ::testing::AssertionFailure() << "partial " << i << ": id " << x.id << " / " << y.id << ", freq "
                                                 << x.freq << " / " << y.freq << ", age " << x.age << " / " << y.age;
    }
    return ::testing::AssertionSuccess();
}

// Random previous and current lists crowded enough for tracks to compete.
struct RandomFrame
{
    std::vector<Partial> prev, current;
};

// Up to 60 partials on each side, all below 0.25. About 70% of the current partials sit within
// ±0.012 of a random previous one; this range is wider than any tolerance, so some land outside it
// and several can contend for one track.
RandomFrame makeRandomFrame (std::mt19937& rng)
{
    std::uniform_int_distribution<int> count (0, 60);
    std::uniform_real_distribution<float> freq (0.0f, 0.25f), jitter (-0.012f, 0.012f), unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> state (0, 2), age (0, 30);

    RandomFrame f;
    const int numPrev = count (rng);
    for (int i = 0; i < numPrev; ++i)
    {
        Partial p;
        p.freq = freq (rng);
        p.amp = unit (rng);
        // Identities step by 3 from 1000, so no identity follows from a partial's position or
        // frequency.
        p.id = 1000 + i * 3; // unique, unrelated to frequency order
        p.state = (Partial::State) state (rng);
        p.age = age (rng);
        // zombieAge agrees with the state: 0 when alive, 0 or 1 as a zombie, and 2 when dead.
        p.zombieAge = p.state == Partial::State::alive ? 0 : (p.state == Partial::State::zombie ? age (rng) % 2 : 2);
        p.wasAlive = unit (rng) < 0.5f;
        p.kalmanFilter.initEstimate (p.freq + jitter (rng) * 0.1f);
        p.kalmanFilter.setEstimateError (0.01f + unit (rng));
        f.prev.push_back (p);
    }

    const int numCurrent = count (rng);
    for (int i = 0; i < numCurrent; ++i)
    {
        Partial c;
        c.freq = (! f.prev.empty() && unit (rng) < 0.7f)
                     ? std::max (0.001f, f.prev[(size_t) (rng() % f.prev.size())].freq + jitter (rng))
                     : freq (rng);
        c.amp = unit (rng);
        // The peak bin is the frequency times fftSize / 2 (for example 0.1 gives bin 102), with
        // edges two bins to each side.
        c.peakIndex = (int) (c.freq * fftSize / 2);
        c.leftIndex = c.peakIndex - 2;
        c.rightIndex = c.peakIndex + 2;
        c.kalmanFilter.initEstimate (c.freq);
        c.predictedFreq = c.freq;
        f.current.push_back (c);
    }
    return f;
}
} // namespace

//==============================================================================
TEST (PartialAssociation, MatchesTheNaiveAlgorithmOnRandomFrames)
{
    // 400 seeds; the ASSERT stops at the first mismatch and names the seed.
    auto tracker = vktest::preparedAssociation (fftSize);
    for (uint32_t seed = 1; seed <= 400; ++seed)
    {
        std::mt19937 rng (seed);
        auto frame = makeRandomFrame (rng);

        auto fastCurrent = frame.current, naiveCurrent = frame.current;
        std::vector<Partial> fastRemaining, naiveRemaining;
        tracker.associatePartialsPARSHL (frame.prev, &fastCurrent, &fastRemaining);
        naive::associate (frame.prev, &naiveCurrent, &naiveRemaining);

        ASSERT_TRUE (samePartials (fastCurrent, naiveCurrent)) << "seed " << seed;
        ASSERT_TRUE (samePartials (fastRemaining, naiveRemaining)) << "seed " << seed;
    }
}

TEST (PartialAssociation, CurrentPartialsThatAlreadyCarryIdentitiesMatchTheNaiveAlgorithm)
{
    // Through the public operation a current list may arrive with identities set: the
    // owner of a track then exists before the first pass.
    auto tracker = vktest::preparedAssociation (fftSize);
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        std::mt19937 rng (seed);
        auto frame = makeRandomFrame (rng);
        // Every third current partial takes some previous identity, possibly one already used.
        // Every fifth, starting at index 1, takes 5, which no previous partial carries (their
        // identities start at 1000).
        for (size_t i = 0; i < frame.current.size() && i < frame.prev.size(); i += 3)
            frame.current[i].id = frame.prev[(i * 7) % frame.prev.size()].id;
        for (size_t i = 1; i < frame.current.size(); i += 5)
            frame.current[i].id = 5; // an identity the previous frame does not know

        // Keep the identities unique within the current list.
        std::vector<int64_t> seen;
        for (auto& c : frame.current)
        {
            // Later copies of a repeated known identity are freed, keeping the first. Identity 5
            // is exempt: no previous track searches for it, so repeats of it never reach the
            // holder search.
            if (c.id != -1 && c.id != 5 && std::find (seen.begin(), seen.end(), c.id) != seen.end())
                c.id = -1;
            seen.push_back (c.id);
        }

        auto fastCurrent = frame.current, naiveCurrent = frame.current;
        std::vector<Partial> fastRemaining, naiveRemaining;
        tracker.associatePartialsPARSHL (frame.prev, &fastCurrent, &fastRemaining);
        naive::associate (frame.prev, &naiveCurrent, &naiveRemaining);

        ASSERT_TRUE (samePartials (fastCurrent, naiveCurrent)) << "seed " << seed;
        ASSERT_TRUE (samePartials (fastRemaining, naiveRemaining)) << "seed " << seed;
    }
}

TEST (PartialAssociation, RepeatedIdentitiesNeitherHangNorCrash)
{
    // Lists that repeat an identity are never built by the tracker; through the public
    // operation they must still come back.
    auto tracker = vktest::preparedAssociation (fftSize);
    // Two previous partials share identity 42 and the third has none, while all four current
    // partials lie close together. Only the total count and a single holder of 42 are checked.
    std::vector<Partial> prev (3), current (4), remaining;
    for (int i = 0; i < 3; ++i)
    {
        prev[(size_t) i].freq = 0.1f + 0.002f * (float) i;
        prev[(size_t) i].id = 42;
    }
    prev[2].id = -1;
    for (int i = 0; i < 4; ++i)
        current[(size_t) i].freq = 0.099f + 0.0015f * (float) i;

    tracker.associatePartialsPARSHL (prev, &current, &remaining);
    EXPECT_EQ (current.size() + remaining.size(), 4u);
    EXPECT_LE (current.size(), 1u);
}

TEST (PartialAssociation, WholeFramesMatchTheNaiveFilter)
{
    // The tracker on streams of spectra; at every frame the output and the new state equal
    // those of the reference run on the same lists. Moving sines in noise, and white noise
    // at the lowest threshold, where hundreds of tracks crowd the axis.
    struct Stream
    {
        const char* name;
        std::vector<vktest::Tone> tones;
        double noise;
        float threshold;
    };
    const Stream streams[] = {
        { "moving sines",
          { { 300.0, 0.2, 4.0, 0.03 }, { 650.0, 0.1, 6.0, 0.02 }, { 1210.0, 0.05, 5.0, 0.05, 5000 },
            { 2500.0, 0.03, 3.0, 0.04, 0, 15000 }, { 5200.0, 0.02, 7.0, 0.01 } },
          0.003, -110.0f },
        { "white noise", {}, 0.5, -120.0f },
    };

    const int numFrames = 40;
    vktest::FrameSynth synth (fftSize, 4);
    const int hop = synth.getHop();
    for (const auto& stream : streams)
    {
        // The signal holds a full window for each of the 40 hops, rendered with noise seed 77.
        const auto signal = vktest::renderSignal (stream.tones, stream.noise, 77, fftSize + numFrames * hop, sampleRate);

        PartialTracker tracker;

        tracker.prepare ({ sampleRate, fftSize, 4, fftSize });
        tracker.setThreshold (stream.threshold);
        std::vector<float> magns, phases;
        std::vector<Partial> refOut, refState, out;
        size_t most = 0;
        for (int f = 0; f < numFrames; ++f)
        {
            synth.analyse (signal.data() + f * hop, &magns, &phases);
            tracker.setData (magns);
            tracker.detectPartials();

            const auto& association = tracker.getAssociation();
            // History entry 0 is this frame's raw detection, and entry 1 the state after the
            // previous frame. The comparison needs both, so the first frame is skipped.
            const bool hasPrev = association.getNumHistoryEntries() == 2;
            const auto detections = association.getHistoryEntry (0);
            const auto prev = hasPrev ? association.getHistoryEntry (1) : std::vector<Partial>();
            // The next identity is read before filterPartials so that the reference numbers its
            // newborns from the same value.
            const int64_t firstNewId = vktest::nextPartialId();

            tracker.filterPartials();
            out = tracker.getPartials();
            most = std::max (most, out.size());

            if (hasPrev)
            {
                naive::filter (detections, prev, firstNewId, &refOut, &refState);
                ASSERT_TRUE (samePartials (out, refOut)) << stream.name << ", frame " << f;
                // After filterPartials the front history entry holds the new state, which must
                // match the reference state list.
                ASSERT_TRUE (samePartials (association.getHistoryEntry (0), refState)) << stream.name << ", frame " << f;
            }

            tracker.extractKetraEnvelope();
        }
        // More than five partials at some frame shows that each stream produced enough tracks for
        // the comparison to mean something.
        EXPECT_GT (most, 5u) << stream.name;
    }
}

//==============================================================================
TEST (PartialAssociation, ToleranceShrinksWithFrequencyAndIsStrict)
{
    auto tracker = vktest::preparedAssociation (fftSize);
    EXPECT_FLOAT_EQ (tracker.getFreqTolerance (0.0f), 0.01f);
    // 0.5 lands on bin 512: 1 − 0.75 × 512 / 1024 = 0.625, the same formula as the naive
    // tolerance.
    EXPECT_FLOAT_EQ (tracker.getFreqTolerance (0.5f), 0.01f * 0.625f);
    EXPECT_FLOAT_EQ (tracker.getFreqTolerance (1.0f), 0.01f * 0.25f);

    // Find a pair exactly one tolerance apart in float (c + tol representable), then
    // check that the test is strict.
    bool found = false;
    // The search steps c by 0.0137 until c + tol is exactly representable, so a previous partial
    // at q is exactly one tolerance away. It must not be associated, and after nextafter moves q
    // one ulp towards c it must be.
    for (float c = 0.05f; c < 0.9f && ! found; c += 0.0137f)
    {
        const float tol = tracker.getFreqTolerance (c);
        const float q = c + tol;
        if (q - c != tol)
            continue;

        std::vector<Partial> prev (1), current (1), remaining;
        prev[0].freq = q;
        prev[0].id = 9;
        current[0].freq = c;
        tracker.associatePartialsPARSHL (prev, &current, &remaining);
        EXPECT_TRUE (current.empty()) << c;
        ASSERT_EQ (remaining.size(), 1u);

        // One step nearer and it is associated.
        prev[0].freq = std::nextafter (q, 0.0f);
        // The partial left unmatched in the first call is tried again as the current list.
        current = remaining;
        tracker.associatePartialsPARSHL (prev, &current, &remaining);
        ASSERT_EQ (current.size(), 1u);
        EXPECT_EQ (current[0].id, 9);
        found = true;
    }
    EXPECT_TRUE (found);
}

TEST (PartialAssociation, LowerPreviousPartialKeepsAContestedPartial)
{
    auto tracker = vktest::preparedAssociation (fftSize);
    std::vector<Partial> prev (2), current (1), remaining;
    // At 0.105 the tolerance is about 0.0092, so both previous partials are in range. The lower
    // one scans first and claims the partial; the higher one then skips it because it already
    // carries an identity, even though it is nearer.
    prev[0].freq = 0.100f; prev[0].id = 1; prev[0].age = 4;
    prev[1].freq = 0.106f; prev[1].id = 2; prev[1].age = 9;
    current[0].freq = 0.105f; // nearer to the higher previous partial

    auto only = current;
    tracker.associatePartialsPARSHL (prev, &only, &remaining);
    ASSERT_EQ (only.size(), 1u);
    EXPECT_EQ (only[0].id, 1);
    EXPECT_EQ (only[0].age, 5);
    EXPECT_TRUE (only[0].wasAlive);
    EXPECT_TRUE (remaining.empty());

    // With a second free partial within its tolerance, the higher one takes that instead.
    current.push_back (Partial());
    current[1].freq = 0.112f;
    tracker.associatePartialsPARSHL (prev, &current, &remaining);
    ASSERT_EQ (current.size(), 2u);
    EXPECT_EQ (current[0].id, 1);
    EXPECT_EQ (current[1].id, 2);
    EXPECT_EQ (current[1].age, 10);

    // A previous partial moves to the nearest free partial in its tolerance.
    std::vector<Partial> one (1), three (3);
    one[0].freq = 0.2f; one[0].id = 7;
    // With a tolerance of about 0.0085 at 0.2, track 7 first takes 0.195 (d = 0.005), then moves
    // to 0.1985 (d = 0.0015), which frees 0.195. It keeps 0.1985 over 0.2025, since 0.0025 is
    // farther.
    three[0].freq = 0.195f; three[1].freq = 0.1985f; three[2].freq = 0.2025f;
    tracker.associatePartialsPARSHL (one, &three, &remaining);
    ASSERT_EQ (three.size(), 1u);
    EXPECT_EQ (three[0].freq, 0.1985f);
    EXPECT_EQ (remaining.size(), 2u);
}

namespace
{
// One prepared peak (bins 9-11 of a 64-point frame) and the same frame without it; step()
// runs a frame through detection and association and takes the output partials.
struct OnePeakTrack
{
    vktest::PreparedFramePath tracker { 64 };
    // A 64-point frame has 33 bins; the empty spectrum is used to make the track disappear.
    std::vector<float> peak = std::vector<float> (33, 0.0f);
    std::vector<float> empty = std::vector<float> (33, 0.0f);
    std::vector<Partial> out;

    OnePeakTrack()
    {
        tracker.setThreshold (-120.0f);
        peak[9] = 0.5f; peak[10] = 0.9f; peak[11] = 0.5f;
    }

    // Each step detects, associates and copies that frame's output partials.
    void step (const std::vector<float>& m)
    {
        tracker.detect (m);
        tracker.associate();
        out = tracker.partials;
    }
};
} // namespace

TEST (PartialAssociation, TrackLifeThroughFilterPartials)
{
    // One prepared peak for three frames, then nothing: newborn, alive (age 1, 2),
    // zombie, zombie, dead, gone.
    OnePeakTrack track;
    auto& tracker = track.tracker;
    auto& out = track.out;
    const auto& peak = track.peak;
    const auto& empty = track.empty;
    auto step = [&track] (const std::vector<float>& m) { track.step (m); };

    // A newborn appears only in the state, already numbered, not in the output.
    step (peak);
    EXPECT_TRUE (out.empty());
    ASSERT_EQ (tracker.association.getHistoryEntry (0).size(), 1u);
    const int64_t id = tracker.association.getHistoryEntry (0)[0].id;
    EXPECT_NE (id, -1);

    for (int64_t age = 1; age <= 2; ++age)
    {
        step (peak);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].id, id);
        EXPECT_EQ (out[0].age, age);
        EXPECT_EQ (out[0].state, Partial::State::alive);
        EXPECT_TRUE (out[0].wasAlive);
    }
    const float lastFreq = out[0].freq;

    struct Expect { Partial::State state; int64_t zombieAge; };
    // With no peak, the track keeps its age of 2 and its last frequency while passing through
    // zombie 0, zombie 1 and dead; one empty frame later it is gone.
    for (const Expect e : { Expect { Partial::State::zombie, 0 }, Expect { Partial::State::zombie, 1 }, Expect { Partial::State::dead, 2 } })
    {
        step (empty);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].id, id);
        EXPECT_EQ (out[0].state, e.state);
        EXPECT_EQ (out[0].zombieAge, e.zombieAge);
        EXPECT_EQ (out[0].age, 2);
        EXPECT_EQ (out[0].freq, lastFreq);
    }
    step (empty);
    EXPECT_TRUE (out.empty());
    EXPECT_TRUE (tracker.association.getHistoryEntry (0).empty());
}

TEST (PartialAssociation, ZombieComesBackWithItsIdentityAndPredictsTowardsItsLastFrequency)
{
    OnePeakTrack track;
    auto& out = track.out;
    const auto& peak = track.peak;
    const auto& empty = track.empty;
    auto step = [&track] (const std::vector<float>& m) { track.step (m); };

    step (peak);
    step (peak);
    ASSERT_EQ (out.size(), 1u);
    const auto alive = out[0];

    step (empty);
    ASSERT_EQ (out.size(), 1u);
    KalmanFilter expected = alive.kalmanFilter;
    // The zombie's prediction equals one more filter step, applied to a copy of the alive filter,
    // with the last measured frequency.
    EXPECT_EQ (out[0].predictedFreq, expected.updateEstimate (alive.freq));
    EXPECT_EQ (out[0].state, Partial::State::zombie);

    // The peak returns within tolerance of the zombie's frequency, so it reclaims the identity and
    // resumes ageing from alive.age (1 to 2), with zombieAge reset.
    step (peak);
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].id, alive.id);
    EXPECT_EQ (out[0].state, Partial::State::alive);
    EXPECT_EQ (out[0].age, alive.age + 1);
    EXPECT_EQ (out[0].zombieAge, 0);
}

TEST (PartialAssociation, FirstFrameNumbersTheDetectionsAndOutputsNothing)
{
    vktest::PreparedFramePath tracker (64);
    tracker.setThreshold (-120.0f);
    std::vector<float> m (33, 0.0f);
    m[5] = 0.5f; m[6] = 0.9f; m[7] = 0.5f;
    m[15] = 0.5f; m[16] = 0.8f; m[17] = 0.5f;
    m[25] = 0.5f; m[26] = 0.7f; m[27] = 0.5f;

    // Empty history: nothing out, and the alive list is left as it was.
    std::vector<Partial> out, alive (2);
    tracker.association.associate (&out);
    EXPECT_TRUE (out.empty());
    // With an empty history, getAlivePartials reports false and leaves the caller's list at its
    // two entries.
    EXPECT_FALSE (tracker.association.getAlivePartials (&alive));
    EXPECT_EQ (alive.size(), 2u);

    tracker.detect (m);
    tracker.association.associate (&out);
    EXPECT_TRUE (out.empty());
    const auto& first = tracker.association.getHistoryEntry (0);
    ASSERT_EQ (first.size(), 3u);
    // Newborn identities are consecutive in frequency order.
    EXPECT_EQ (first[1].id, first[0].id + 1);
    EXPECT_EQ (first[2].id, first[0].id + 2);
    EXPECT_LT (first[0].freq, first[1].freq);

    EXPECT_TRUE (tracker.association.getAlivePartials (&alive));
    EXPECT_EQ (alive.size(), 3u);

    // Same spectrum again: every partial keeps its identity, with age 1.
    tracker.detect (m);
    tracker.association.associate (&out);
    ASSERT_EQ (out.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (out[i].id, first[0].id + (int64_t) i);
        EXPECT_EQ (out[i].age, 1);
        EXPECT_TRUE (out[i].wasAlive);
    }
    EXPECT_TRUE (std::is_sorted (out.begin(), out.end(), Partial::freqLess));
}

TEST (PartialAssociation, HistoryHoldsAtMostTwoLists)
{
    vktest::PreparedFramePath tracker (64);
    tracker.setThreshold (-120.0f);
    std::vector<float> m (33, 0.0f);
    m[9] = 0.5f; m[10] = 0.9f; m[11] = 0.5f;

    EXPECT_EQ (tracker.association.getNumHistoryEntries(), 0);
    tracker.detect (m);
    EXPECT_EQ (tracker.association.getNumHistoryEntries(), 1);
    tracker.associate();
    tracker.detect (m);
    // The history is capped at two entries. After each detect, the front entry is the raw
    // detection with identity −1, and entry 1 is the previous frame's numbered state.
    EXPECT_EQ (tracker.association.getNumHistoryEntries(), 2);
    tracker.associate();
    tracker.detect (m);
    EXPECT_EQ (tracker.association.getNumHistoryEntries(), 2);
    // The front is this frame's raw detection.
    EXPECT_EQ (tracker.association.getHistoryEntry (0).size(), 1u);
    EXPECT_EQ (tracker.association.getHistoryEntry (0)[0].id, -1);
    EXPECT_NE (tracker.association.getHistoryEntry (1)[0].id, -1);
}
