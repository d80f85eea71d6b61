// Peak detection on frames given on the analysis axis.

#include "separation/tracker/PartialDetection.h"
#include "separation/tracker/TrackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

using namespace vk;


namespace
{
// A small tracker: N = 64 gives a 33-point analysis axis, and freq · 32 is the position.
constexpr int smallSize = 64;
constexpr int smallPoints = smallSize / 2 + 1;
constexpr float halfSize = smallSize * 0.5f;

std::vector<float> flatFrame (float value = 0.0f)
{
    return std::vector<float> ((size_t) smallPoints, value);
}

std::vector<Partial> scan (PartialDetection& tracker, const std::vector<float>& m)
{
    std::vector<Partial> list;
    tracker.detectPartials (m, &list);
    return list;
}
} // namespace

TEST (PartialDetection, SymmetricPeakIsCentredExactly)
{
    auto tracker = vktest::preparedDetection (smallSize);
    auto m = flatFrame();
    m[8] = 0.25f; m[9] = 0.75f; m[10] = 1.0f; m[11] = 0.75f; m[12] = 0.25f;

    const auto list = scan (tracker, m);
    ASSERT_EQ (list.size(), 1u);
    const auto& p = list[0];
    EXPECT_EQ (p.leftIndex, 7);  // the first zero bin stops the walk
    EXPECT_EQ (p.rightIndex, 13);
    EXPECT_EQ (p.peakIndex, 10);
    EXPECT_EQ (p.freq * halfSize, 10.0f);
    EXPECT_EQ (p.amp, 1.0f);
    EXPECT_EQ (p.predictedFreq, p.freq);
    EXPECT_EQ (p.id, -1);
}

TEST (PartialDetection, AsymmetricPeakLeansTowardsItsHeavierSide)
{
    auto tracker = vktest::preparedDetection (smallSize);
    auto m = flatFrame (0.1f);
    m[9] = 0.5f; m[10] = 0.8f; m[11] = 0.7f; m[12] = 0.3f;

    const auto list = scan (tracker, m);
    ASSERT_EQ (list.size(), 1u);
    const float x = list[0].freq * halfSize;
    EXPECT_GT (x, 10.0f);
    EXPECT_LT (x, 11.0f);
    EXPECT_EQ (list[0].peakIndex, (int) std::lround (x));
    // Amplitude interpolated linearly at the sub-bin position.
    const float t = x - 10.0f;
    EXPECT_FLOAT_EQ (list[0].amp, 0.7f * t + 0.8f * (1.0f - t));
    // Feet: the walk crosses the 0.1 plateau down to bin 0 and up to the last point.
    EXPECT_EQ (list[0].leftIndex, 0);
    EXPECT_EQ (list[0].rightIndex, smallPoints - 1);
}

TEST (PartialDetection, WhereAPeakCanBe)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> values; // on a zero frame
        float maxDetectFreq;
        std::vector<int> expectedPeaks;
    };
    const Case cases[] = {
        { "maximum at bin 2 is never a peak", { { 1, 0.5f }, { 2, 0.9f }, { 3, 0.5f } }, -1.0f, {} },
        { "maximum at bin 3 can be", { { 2, 0.5f }, { 3, 0.9f }, { 4, 0.5f } }, -1.0f, { 3 } },
        { "flat top gives one partial", { { 9, 0.5f }, { 10, 0.9f }, { 11, 0.9f }, { 12, 0.9f }, { 13, 0.5f } }, -1.0f, { 11 } },
        { "flat top running on to the last point is no peak", { { 29, 0.5f }, { 30, 0.9f }, { 31, 0.9f }, { 32, 0.9f } }, -1.0f, {} },
        { "two peaks", { { 5, 0.5f }, { 6, 0.9f }, { 7, 0.5f }, { 20, 0.5f }, { 21, 0.6f }, { 22, 0.5f } }, -1.0f, { 6, 21 } },
        { "maxDetectFreq 0.5 keeps the lower half", { { 5, 0.5f }, { 6, 0.9f }, { 7, 0.5f }, { 20, 0.5f }, { 21, 0.6f }, { 22, 0.5f } }, 0.5f, { 6 } },
        { "a flat top running into the detection limit is no peak", { { 14, 0.5f }, { 15, 0.9f }, { 16, 0.9f } }, 0.5f, {} },
    };

    for (const auto& c : cases)
    {
        auto tracker = vktest::preparedDetection (smallSize);
        tracker.setMaxDetectFreq (c.maxDetectFreq);
        auto m = flatFrame();
        for (auto [i, v] : c.values)
            m[(size_t) i] = v;

        const auto list = scan (tracker, m);
        std::vector<int> peaks;
        for (const auto& p : list)
            peaks.push_back (p.peakIndex);
        EXPECT_EQ (peaks, c.expectedPeaks) << c.name;
    }
}

TEST (PartialDetection, FeetFollowPlateausAndStopAtRises)
{
    auto tracker = vktest::preparedDetection (smallSize);
    auto m = flatFrame (0.2f);
    // Left flank: a plateau at 0.4 is crossed, the rise at bin 6 stops the walk (foot 7).
    m[6] = 0.5f; m[7] = 0.3f; m[8] = 0.4f; m[9] = 0.4f; m[10] = 0.9f;
    // Right flank: down to 0.25 at bin 12, then a rise to 0.6 (foot 12).
    m[11] = 0.5f; m[12] = 0.25f; m[13] = 0.6f; m[14] = 0.2f;

    const auto list = scan (tracker, m);
    ASSERT_GE (list.size(), 1u);
    const Partial* p = nullptr;
    for (const auto& q : list)
        if (q.peakIndex == 10)
            p = &q;
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->leftIndex, 7);
    EXPECT_EQ (p->rightIndex, 12);

    // The scan goes on from the right foot and finds the peak at 13 with foot 12 shared.
    ASSERT_EQ (list.size(), 3u); // bin 6 is a peak too (rising from the 0.2 floor)
    EXPECT_EQ (list[2].peakIndex, 13);
    EXPECT_EQ (list[2].leftIndex, 12);
}

TEST (PartialDetection, DegenerateFramesGiveNoPeaksAndNoHang)
{
    auto tracker = vktest::preparedDetection (smallSize);
    EXPECT_TRUE (scan (tracker, {}).empty());
    EXPECT_TRUE (scan (tracker, { 0.0f, 0.1f, 0.9f, 0.1f }).empty()); // fewer than five points

    // A rise to a flat top at (almost) zero level: the right foot is the peak itself.
    auto m = flatFrame();
    m[10] = 1e-20f;
    m[11] = 1e-20f;
    EXPECT_TRUE (scan (tracker, m).empty());

    tracker.setMaxDetectFreq (3.0f / smallSize); // maxIndex 1
    m[5] = 0.9f;
    EXPECT_TRUE (scan (tracker, m).empty());
}

//==============================================================================
namespace
{
// The whole detection of one frame, as the tracker runs it.
struct FramePass
{
    PartialDetection detection = vktest::preparedDetection (smallSize);

    void setThreshold (float dB) { detection.setThreshold (dB); }
    bool gluePartialBarbs (const std::vector<float>& m, std::vector<Partial>* list) { return detection.gluePartialBarbs (m, list); }

    std::vector<Partial> detect (const std::vector<float>& m)
    {
        std::vector<Partial> out;
        detection.detect (m, &out);
        return out;
    }
};
} // namespace

TEST (PartialDetection, ThresholdIsTheHeightAboveTheLowerFoot)
{
    FramePass tracker;
    auto m = flatFrame (0.1f);
    m[10] = 0.1f + 20.0f / 120.0f;  // 20 dB above both feet
    m[20] = 0.1f + 40.0f / 120.0f;  // 40 dB

    struct Case { float threshold; size_t expected; };
    for (const Case c : { Case { -120.0f, 2 }, Case { -101.0f, 2 }, Case { -99.0f, 1 }, Case { -81.0f, 1 },
                          Case { -79.0f, 0 }, Case { 0.0f, 0 } })
    {
        tracker.setThreshold (c.threshold);
        EXPECT_EQ (tracker.detect (m).size(), c.expected) << c.threshold;
    }
}

TEST (PartialDetection, FlatPeaksNearTheFloorAreRemoved)
{
    FramePass tracker;
    tracker.setThreshold (-120.0f);
    auto m = flatFrame();
    // Width 4 at a peak value of 1e-4: ratio 40000 > 25000, removed.
    m[5] = 5e-5f; m[6] = 1e-4f; m[7] = 5e-5f;
    // Width 4 at 1e-3: ratio 4000, kept.
    m[20] = 5e-4f; m[21] = 1e-3f; m[22] = 5e-4f;

    const auto list = tracker.detect (m);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].peakIndex, 21);

    std::vector<float> zero = flatFrame();
    EXPECT_TRUE (PartialDetection::discardFlatPartial (zero, 5, 4, 6));  // 2 / 0: infinite
    EXPECT_FALSE (PartialDetection::discardFlatPartial (zero, 5, 5, 5)); // 0 / 0: kept
}

TEST (PartialDetection, BarbsAreGluedOnlyBeyondTenfoldProminence)
{
    FramePass tracker;
    tracker.setThreshold (-120.0f);

    // Main peak at 10 (feet 0.1 and 0.3), a barb at 14 sharing the foot at 12.
    auto makeFrame = [] (float barbTop) {
        auto m = flatFrame (0.1f);
        m[8] = 0.2f; m[9] = 0.6f; m[10] = 1.0f; m[11] = 0.6f; m[12] = 0.3f;
        m[13] = 0.3f + (barbTop - 0.3f) * 0.5f; m[14] = barbTop; m[15] = 0.2f;
        return m;
    };

    // Main prominence 1 - 0.3 = 0.7; the barb's 0.05 gives a ratio of 14: glued.
    auto list = tracker.detect (makeFrame (0.35f));
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].leftIndex, 0);
    EXPECT_EQ (list[0].rightIndex, smallPoints - 1);
    EXPECT_FLOAT_EQ (list[0].amp, 1.0f);
    EXPECT_GT (list[0].freq * halfSize, 9.5f);
    EXPECT_LT (list[0].freq * halfSize, 10.5f);

    // Two peaks sharing the foot at 6, with binary-exact values: prominences 0.625 and
    // 0.0625 make a ratio of exactly 10, which leaves them apart.
    {
        auto m = flatFrame (0.0f);
        m[2] = 0.25f; m[4] = 1.0f; m[6] = 0.375f; m[8] = 0.4375f; m[10] = 0.0f;
        std::vector<Partial> twoPeaks (2);
        twoPeaks[0].leftIndex = 2; twoPeaks[0].peakIndex = 4; twoPeaks[0].rightIndex = 6;
        twoPeaks[0].freq = 4.0f / halfSize; twoPeaks[0].amp = 1.0f;
        twoPeaks[1].leftIndex = 6; twoPeaks[1].peakIndex = 8; twoPeaks[1].rightIndex = 10;
        twoPeaks[1].freq = 8.0f / halfSize; twoPeaks[1].amp = m[8];

        auto copy = twoPeaks;
        EXPECT_FALSE (tracker.gluePartialBarbs (m, &copy));
        EXPECT_EQ (copy.size(), 2u);

        // Just beyond tenfold: glued; the merged peak is the cubic centroid of the span.
        m[8] = 0.375f + 0.0625f * 0.9f;
        copy = twoPeaks;
        copy[1].amp = m[8];
        EXPECT_TRUE (tracker.gluePartialBarbs (m, &copy));
        ASSERT_EQ (copy.size(), 1u);
        EXPECT_EQ (copy[0].leftIndex, 2);
        EXPECT_EQ (copy[0].rightIndex, 10);
        const float g = PartialDetection::computePeakIndexAvg (m, 2, 10);
        EXPECT_FLOAT_EQ (copy[0].freq * halfSize, g);
        EXPECT_EQ (copy[0].peakIndex, 4); // the top of the span, not the centroid
        EXPECT_EQ (copy[0].amp, 1.0f);
        EXPECT_EQ (copy[0].id, -1);

        // Without the shape conditions (the shared foot below the outer one) nothing glues.
        m[2] = 0.4f; // ratio 10.7 still, but the shared foot is no longer above the outer one
        copy = twoPeaks;
        EXPECT_FALSE (tracker.gluePartialBarbs (m, &copy));
    }

    // A barb that does not share a foot stays apart.
    auto m = makeFrame (0.35f);
    m[13] = 0.3f; // a plateau 12-13: the main peak's foot is 13, the barb's 12
    list = tracker.detect (m);
    EXPECT_EQ (list.size(), 2u);
}

TEST (PartialDetection, GluedPeakIsMeasuredAtItsTopNotAtTheCentroid)
{
    FramePass tracker;
    // A peak at 20, 36 dB above its feet (0.3), whose gentle left flank carries a small
    // bump at 14: the bump is a barb (prominence 0.01 against 0.25) and is glued to the
    // peak over 11 ... 21. The cubic centroid of that span is about 17.5, on the flank.
    auto m = flatFrame (0.3f);
    const float flank[] = { 0.32f, 0.30f, 0.31f, 0.33f, 0.36f, 0.35f, 0.37f, 0.40f, 0.45f, 0.52f, 0.60f, 0.30f, 0.31f };
    for (int k = 0; k < 13; ++k)
        m[(size_t) (10 + k)] = flank[k];

    // 25 dB asked: the top clears it (36 dB), the flank at 17 (12 dB) would not.
    tracker.setThreshold (-95.0f);
    const auto list = tracker.detect (m);

    ASSERT_EQ (list.size(), 1u);
    const auto& p = list[0];
    EXPECT_EQ (p.leftIndex, 11);
    EXPECT_EQ (p.rightIndex, 21);
    EXPECT_EQ (p.peakIndex, 20);
    EXPECT_FLOAT_EQ (p.peakHeight, m[20] - 0.3f);
    // The frequency is still the centroid of the span, and the amplitude the main peak's.
    const float g = PartialDetection::computePeakIndexAvg (m, 11, 21);
    EXPECT_GT (g, 17.0f);
    EXPECT_LT (g, 18.0f);
    EXPECT_FLOAT_EQ (p.freq * halfSize, g);
    EXPECT_GT (p.amp, 0.5f);
}

TEST (PartialDetection, ZeroFrequencyPartialsGo)
{
    FramePass tracker;
    std::vector<Partial> list (3);
    list[0].freq = 0.0f;
    list[1].freq = 1e-16f;
    list[2].freq = 0.3f;
    PartialDetection::suppressZeroFreqPartials (&list);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].freq, 0.3f);
}

TEST (PartialDetection, SmallFormulas)
{
    const std::vector<float> m { 0.0f, 0.2f, 0.6f, 1.0f, 0.6f, 0.4f, 0.0f };

    EXPECT_FLOAT_EQ (PartialDetection::computePeakHeight (m, 3, 1, 5), 0.8f);
    EXPECT_FLOAT_EQ (PartialDetection::computePeakLowerFoot (m, 1, 5), 0.2f);
    EXPECT_FLOAT_EQ (PartialDetection::computePeakHigherFoot (m, 1, 5), 0.4f);

    EXPECT_FLOAT_EQ (PartialDetection::computePeakIndexAvg (m, 2, 4), 3.0f);
    EXPECT_EQ (PartialDetection::computePeakIndexAvg (m, 4, 2), 0.0f);
    EXPECT_EQ (PartialDetection::computePeakIndexAvg (m, 0, 0), 0.0f);
}

TEST (PartialDetection, GluingMatchesTheNaiveScanOnRandomLists)
{
    // The barb search is indexed by left foot; the plain version compares every later
    // partial. Random lists with many shared feet must give the same result.
    const int points = 64;
    auto tracker = vktest::preparedDetection (2 * (points - 1));
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        std::vector<float> m ((size_t) points);
        for (auto& v : m)
            v = value (rng);

        std::vector<Partial> list ((size_t) (rng() % 20));
        for (auto& p : list)
        {
            p.leftIndex = (int) (rng() % 8) * 4;
            p.rightIndex = p.leftIndex + 4 * (int) (1 + rng() % 2);
            p.peakIndex = p.leftIndex + 1 + (int) (rng() % (unsigned) (p.rightIndex - p.leftIndex - 1));
            p.freq = (float) p.peakIndex / (points - 1) + 1e-4f * value (rng);
            p.amp = m[(size_t) p.peakIndex];
        }

        // The reference: every later partial is a candidate.
        auto sorted = list;
        std::sort (sorted.begin(), sorted.end(), Partial::freqLess);
        std::vector<std::vector<int>> groups;
        for (size_t i = 0; i < sorted.size();)
        {
            const auto& p = sorted[i];
            std::vector<int> group { (int) i };
            for (size_t j = i + 1; j < sorted.size(); ++j)
            {
                const auto& q = sorted[j];
                if (q.leftIndex != p.rightIndex)
                    continue;
                const float a = m[(size_t) p.leftIndex], b = m[(size_t) p.rightIndex], d = m[(size_t) q.rightIndex];
                const float promQ = m[(size_t) q.peakIndex] - std::max (b, d);
                if (! (promQ > 1e-15))
                    continue;
                const float promP = m[(size_t) p.peakIndex] - std::max (a, b);
                const float r = promP / promQ;
                if (! (r > 10.0f || r < 0.1f))
                    continue;
                const bool joins = promQ > promP ? (std::max (a, b) > std::min (b, d) && q.amp > std::max (a, b) && b > d)
                                                 : (std::max (b, d) > std::min (a, b) && p.amp > std::max (b, d) && b > a);
                if (joins)
                    group.push_back ((int) j);
            }
            i += group.size();
            groups.push_back (group);
        }

        auto glued = list;
        tracker.gluePartialBarbs (m, &glued);
        ASSERT_EQ (glued.size(), groups.size()) << "seed " << seed;
        for (size_t g = 0; g < groups.size(); ++g)
        {
            const auto& first = sorted[(size_t) groups[g].front()];
            const auto& last = sorted[(size_t) groups[g].back()];
            ASSERT_EQ (glued[g].leftIndex, first.leftIndex) << "seed " << seed;
            ASSERT_EQ (glued[g].rightIndex, last.rightIndex) << "seed " << seed;
            if (groups[g].size() == 1)
            {
                ASSERT_EQ (glued[g].freq, first.freq) << "seed " << seed;
            }
            else
            {
                // A merged partial's peak is the top of its span.
                const auto top = std::max_element (m.begin() + first.leftIndex, m.begin() + last.rightIndex + 1);
                ASSERT_EQ (glued[g].peakIndex, top - m.begin()) << "seed " << seed;
            }
        }
    }
}

namespace
{
// The flank walks as written before they became bit searches: the model of the scan.
std::vector<std::pair<int, int>> naiveFeet (const std::vector<float>& m)
{
    std::vector<std::pair<int, int>> feet;
    const int maxIndex = (int) m.size() - 1;
    int i = 3;
    while (i <= maxIndex - 1)
    {
        if (! (m[(size_t) i] > m[(size_t) (i - 1)] && m[(size_t) i] >= m[(size_t) (i + 1)]))
        {
            ++i;
            continue;
        }
        int left = 0;
        for (int j = i - 1;; --j)
        {
            const float v = m[(size_t) j], u = m[(size_t) (j + 1)];
            if (v < 1e-15) { left = v >= u ? j + 1 : j; break; }
            if (v > u) { left = j + 1; break; }
            if (j == 0) { left = 0; break; }
        }
        int right = maxIndex;
        for (int j = i + 1;; ++j)
        {
            const float v = m[(size_t) j], u = m[(size_t) (j - 1)];
            if (v < 1e-15) { right = v >= u ? j - 1 : j; break; }
            if (v > u) { right = j - 1; break; }
            if (j == maxIndex) { right = maxIndex; break; }
        }
        if (m[(size_t) i] > m[(size_t) left] && m[(size_t) i] > m[(size_t) right])
            feet.emplace_back (left, right);
        i = std::max (right, i + 1);
    }
    return feet;
}

// Noisy frames with plateaus (coarse quantisation), runs at the zero level, strong peaks
// and lengths around the 64-bin words of the scan's bit sets.
std::vector<float> randomFrame (std::mt19937& rng)
{
    const int lengths[] { 5, 8, 63, 64, 65, 129, 1025 };
    const int n = lengths[rng() % std::size (lengths)];
    const int levels = 1 + (int) (rng() % 12);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> m ((size_t) n);
    for (auto& v : m)
    {
        const float u = unit (rng);
        v = u < 0.08f ? 0.0f : std::round (unit (rng) * 0.4f * (float) levels) / (float) levels;
        if (u > 0.98f)
            v += 0.6f;
    }
    return m;
}
} // namespace

TEST (PartialDetection, BitSearchesFindTheFeetOfTheWalks)
{
    const uint32_t seed = 77;
    std::mt19937 rng (seed);
    auto tracker = vktest::preparedDetection (2048);
    for (int trial = 0; trial < 2000; ++trial)
    {
        const auto m = randomFrame (rng);
        std::vector<Partial> list;
        tracker.detectPartials (m, &list);
        const auto expected = naiveFeet (m);
        ASSERT_EQ (list.size(), expected.size()) << "trial " << trial << " seed " << seed;
        for (size_t k = 0; k < list.size(); ++k)
        {
            ASSERT_EQ (list[k].leftIndex, expected[k].first) << "trial " << trial << " peak " << k;
            ASSERT_EQ (list[k].rightIndex, expected[k].second) << "trial " << trial << " peak " << k;
        }
    }
}

TEST (PartialDetection, PrunedDetectionEndsWithTheSamePartials)
{
    // Dropping the runs of peaks that cannot reach the threshold must not change what the
    // frame's clean-up (gluing, flat peaks, heights, threshold) leaves.
    const uint32_t seed = 78;
    std::mt19937 rng (seed);
    const auto cleanUp = [] (PartialDetection& t, const std::vector<float>& m, std::vector<Partial>* list) {
        PartialDetection::suppressZeroFreqPartials (list);
        t.gluePartialBarbs (m, list);
        PartialDetection::discardFlatPartials (m, list);
        PartialDetection::computePeaksHeights (m, list);
        t.thresholdPartialsPeakHeight (list);
    };

    for (float thresholdDB : { -120.0f, -110.0f, -100.0f, -80.0f, -60.0f })
    {
        auto tracker = vktest::preparedDetection (2048);
        tracker.setThreshold (thresholdDB);
        int kept = 0;
        for (int trial = 0; trial < 1000; ++trial)
        {
            const auto m = randomFrame (rng);
            std::vector<Partial> all, pruned;
            tracker.detectPartials (m, &all);
            tracker.detectPartialsPruned (m, &pruned);
            cleanUp (tracker, m, &all);
            cleanUp (tracker, m, &pruned);
            kept += (int) all.size();

            ASSERT_EQ (pruned.size(), all.size()) << "threshold " << thresholdDB << " trial " << trial << " seed " << seed;
            for (size_t k = 0; k < all.size(); ++k)
            {
                const auto& a = all[k];
                const auto& b = pruned[k];
                ASSERT_EQ (b.leftIndex, a.leftIndex) << "threshold " << thresholdDB << " trial " << trial;
                ASSERT_EQ (b.rightIndex, a.rightIndex) << "threshold " << thresholdDB << " trial " << trial;
                ASSERT_EQ (b.peakIndex, a.peakIndex) << "threshold " << thresholdDB << " trial " << trial;
                ASSERT_EQ (b.freq, a.freq) << "threshold " << thresholdDB << " trial " << trial;
                ASSERT_EQ (b.amp, a.amp) << "threshold " << thresholdDB << " trial " << trial;
            }
        }
        EXPECT_GT (kept, 100) << "the frames leave partials to compare at " << thresholdDB << " dB";
    }
}
