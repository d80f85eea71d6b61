#include "separation/tracker/PartialDetection.h"

#include "separation/tracker/AnalysisAxis.h"

#include "dsp/BufferMath.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace vk
{
namespace
{
constexpr double zeroLevel = 1e-15;
constexpr float flatRatio = 25000.0f;
constexpr float barbProminenceRatio = 10.0f;

template <typename Pred>
void removeIf (std::vector<Partial>* partials, Pred pred)
{
    partials->erase (std::remove_if (partials->begin(), partials->end(), pred), partials->end());
}

// Inline, as detection calls it for every peak.
inline float peakMagnInterp (int fftSize, const std::vector<float>& m, float freq)
{
    const int n = (int) m.size();
    if (n == 0)
        return 0.0f;

    const float b = (float) fftSize * freq * 0.5f;
    const int i = std::clamp ((int) b, 0, n - 1);
    if (i + 1 < n)
    {
        const float t = b - (float) i;
        return m[(size_t) (i + 1)] * t + m[(size_t) i] * (1.0f - t);
    }
    return m[(size_t) i];
}

// roundf without the library call (half away from zero, the sign of zero kept): below 2^23
// the fraction x - trunc(x) is exact, and above every float is an integer.
inline float roundHalfAway (float x)
{
    if (! (std::fabs (x) < 8388608.0f))
        return x;
    float t = (float) (int) x;
    const float fraction = x - t;
    if (fraction >= 0.5f)
        t += 1.0f;
    else if (fraction <= -0.5f)
        t -= 1.0f;
    return std::copysign (t, x);
}
} // namespace

//==============================================================================
void PartialDetection::prepare (const ProcessSpec& spec)
{
    fftSize = spec.frameSize;

    // A peak needs a rising point and a foot on each side, so a frame of n points holds
    // fewer than n/2 of them; full-scale white noise gives about n/5 on the mel axis.
    const int numValues = std::max (0, fftSize / 2 + 1);
    const size_t maxPartials = (size_t) (numValues / 2 + 2);
    peakSpans.reserve (maxPartials);
    scanBits.reserve ((size_t) (4 * ((numValues + 63) / 64)));
    gluedPartials.reserve (maxPartials);
    groupMembers.reserve (maxPartials);
    partialsByLeftFoot.reserve (maxPartials);
}

void PartialDetection::detect (const std::vector<float>& frame, std::vector<Partial>* partials)
{
    detectPartialsPruned (frame, partials);

    suppressZeroFreqPartials (partials);
    gluePartialBarbs (frame, partials);
    discardFlatPartials (frame, partials);
    computePeaksHeights (frame, partials);
    thresholdPartialsPeakHeight (partials);
}

int PartialDetection::computeMaxIndex (int numValues) const
{
    int maxIndex = numValues - 1;
    if (maxDetectFreq > 0.0f)
    {
        const float product = (float) fftSize * maxDetectFreq;
        maxIndex = (int) (product * 0.5);
        if (maxIndex > numValues - 1)
            maxIndex = numValues - 1;
    }
    return maxIndex;
}

void PartialDetection::scanPeaks (const std::vector<float>& m, int maxIndex, std::vector<PeakSpan>* peaks)
{
    peaks->clear();

    // The scan walks down both flanks of every local maximum. On a noisy frame the walks'
    // lengths are random, and their mispredicted ends cost more than the comparisons; so
    // the stops are marked first, branch-free, in bit sets, and each walk becomes a bit
    // search. With rise[j] = m[j] > m[j-1], fall[j] = m[j] < m[j-1] and low[j] = m[j]
    // below the zero level: going left from a peak, the walk stops at the first j with
    // low[j] or fall[j+1]; going right, at the first j with low[j] or rise[j].
    const int n = maxIndex + 1;
    const int numWords = (n + 63) / 64;
    scanBits.assign ((size_t) (4 * numWords), 0);
    uint64_t* leftStop = scanBits.data();
    uint64_t* rightStop = leftStop + numWords;
    uint64_t* candidate = rightStop + numWords;
    uint64_t* lowBits = candidate + numWords;

    // v < zeroLevel (a double) is v < zeroLevelF for every float v.
    float zeroLevelF = (float) zeroLevel;
    if ((double) zeroLevelF < zeroLevel)
        zeroLevelF = std::nextafter (zeroLevelF, INFINITY);

    const float* v = m.data();
    const auto setBits = [&] (int j, int lowMask, int riseMask, int fallNextMask, int notBelowNextMask) {
        const int w = j >> 6, shift = j & 63;
        leftStop[w] |= (uint64_t) (lowMask | fallNextMask) << shift;
        rightStop[w] |= (uint64_t) (lowMask | riseMask) << shift;
        candidate[w] |= (uint64_t) (riseMask & notBelowNextMask) << shift;
        lowBits[w] |= (uint64_t) lowMask << shift;
    };
    const auto scalarBits = [&] (int j) {
        const int rise = j > 0 && v[j] > v[j - 1];
        const int fallNext = j + 1 < n && v[j + 1] < v[j];
        const int notBelowNext = j + 1 < n && v[j] >= v[j + 1];
        setBits (j, v[j] < zeroLevelF ? 1 : 0, rise, fallNext, notBelowNext);
    };

    // Four bins at a time from bin 4 on (groups never straddle a word), while bin j + 4 exists.
    const int head = std::min (n, 4);
    for (int j = 0; j < head; ++j)
        scalarBits (j);
    const __m128 zl = _mm_set1_ps (zeroLevelF);
    int j = 4;
    for (; j + 4 < n; j += 4)
    {
        const __m128 x = _mm_loadu_ps (v + j);
        const __m128 before = _mm_loadu_ps (v + j - 1);
        const __m128 after = _mm_loadu_ps (v + j + 1);
        setBits (j, _mm_movemask_ps (_mm_cmplt_ps (x, zl)), _mm_movemask_ps (_mm_cmpgt_ps (x, before)),
                 _mm_movemask_ps (_mm_cmplt_ps (after, x)), _mm_movemask_ps (_mm_cmpge_ps (x, after)));
    }
    for (; j < n; ++j)
        if (j >= head)
            scalarBits (j);

    // Candidates only from bin 3 to maxIndex - 1.
    for (int k = 0; k < 3 && k < n; ++k)
        candidate[k >> 6] &= ~((uint64_t) 1 << (k & 63));
    for (int k = std::max (0, maxIndex); k < n; ++k)
        candidate[k >> 6] &= ~((uint64_t) 1 << (k & 63));

    const auto isLow = [lowBits] (int j) { return ((lowBits[j >> 6] >> (j & 63)) & 1) != 0; };

    // Highest set bit at or below `from`, or -1.
    const auto findDown = [] (const uint64_t* bits, int from) {
        int w = from >> 6;
        uint64_t word = bits[w] & (~(uint64_t) 0 >> (63 - (from & 63)));
        while (word == 0)
        {
            if (--w < 0)
                return -1;
            word = bits[w];
        }
        return w * 64 + 63 - __builtin_clzll (word);
    };
    // Lowest set bit at or above `from` (below n), or -1.
    const auto findUp = [numWords, n] (const uint64_t* bits, int from) {
        if (from >= n)
            return -1;
        int w = from >> 6;
        uint64_t word = bits[w] & (~(uint64_t) 0 << (from & 63));
        while (word == 0)
        {
            if (++w >= numWords)
                return -1;
            word = bits[w];
        }
        const int j = w * 64 + __builtin_ctzll (word);
        return j < n ? j : -1;
    };

    // The scan went on from each right foot; no local maximum lies between a peak and its
    // right foot (that flank never rises), so visiting every candidate in order is the same.
    for (int w = 0; w < numWords; ++w)
    {
        uint64_t word = candidate[w];
        while (word != 0)
        {
            const int i = w * 64 + __builtin_ctzll (word);
            word &= word - 1;

            int left = 0;
            const int l = findDown (leftStop, i - 1);
            if (l >= 0)
                left = isLow (l) && ! (v[l] >= v[l + 1]) ? l : l + 1;

            int right = maxIndex;
            const int r = findUp (rightStop, i + 1);
            if (r >= 0)
                right = isLow (r) && ! (v[r] >= v[r - 1]) ? r : r - 1;

            if (v[i] > v[left] && v[i] > v[right])
                peaks->push_back ({ left, i, right });
        }
    }
}

void PartialDetection::appendPartial (const std::vector<float>& m, const PeakSpan& span, int maxIndex, std::vector<Partial>* partials) const
{
    // Built in place: a partial record is 120 bytes, and there is one per peak.
    auto& p = partials->emplace_back();
    p.leftIndex = span.left;
    p.rightIndex = span.right;

    const float x = computePeakIndexHalfProminenceAvg (m, span.top, span.left, span.right);
    const float rounded = roundHalfAway (x);
    if (rounded >= 0.0f)
        p.peakIndex = std::min ((int) rounded, maxIndex);

    p.freq = (float) (x / (fftSize * 0.5));
    p.kalmanFilter.initEstimate (p.freq);
    p.predictedFreq = p.freq;
    p.amp = peakMagnInterp (fftSize, m, p.freq);
}

int PartialDetection::startDetection (const std::vector<float>& m, std::vector<Partial>* partials)
{
    partials->clear();
    peakSpans.clear();

    const int maxIndex = computeMaxIndex ((int) m.size());
    if (maxIndex <= 2)
        return 0;

    scanPeaks (m, maxIndex, &peakSpans);
    return maxIndex;
}

void PartialDetection::detectPartials (const std::vector<float>& m, std::vector<Partial>* partials)
{
    const int maxIndex = startDetection (m, partials);
    for (const auto& span : peakSpans)
        appendPartial (m, span, maxIndex, partials);
}

void PartialDetection::detectPartialsPruned (const std::vector<float>& m, std::vector<Partial>* partials)
{
    const int maxIndex = startDetection (m, partials);
    if (maxIndex == 0)
        return;

    // Most peaks of a noisy frame end below the threshold, yet measuring each (half-
    // prominence centroid, amplitude, a full partial record) was most of the detection's
    // cost. A peak can only reach the output alone or glued with a neighbour that shares
    // its foot, and gluing needs that shared foot above one of the outer feet. Neighbours
    // that may glue form runs; a run in which no peak alone and no gluable pair can reach
    // the threshold (the heights are bounded by the tops, which the scan knows) is dropped
    // whole: everything in it would be removed, and since gluing never crosses a run's
    // ends, the rest of the frame is measured and glued exactly as without the run.
    const float t = thresholdHeight();
    const auto& s = peakSpans;
    const size_t count = s.size();
    const auto bound = [&m] (int top, int left, int right) {
        return m[(size_t) top] - std::min (m[(size_t) left], m[(size_t) right]);
    };
    const auto mayGlue = [&m, &s] (size_t k) {
        const auto& p = s[k];
        const auto& q = s[k + 1];
        if (q.left != p.right)
            return false;
        const float a = m[(size_t) p.left], b = m[(size_t) p.right], d = m[(size_t) q.right];
        return b > d || b > a;
    };

    // Without a positive threshold nothing is removed by height: measure every peak.
    const bool prune = t > 0.0f;
    size_t runStart = 0;
    bool runReaches = false;
    for (size_t k = 0; k < count; ++k)
    {
        const auto& p = s[k];
        if (! prune || ! (bound (p.top, p.left, p.right) < t))
            runReaches = true;

        const bool linked = k + 1 < count && mayGlue (k);
        if (linked)
        {
            const auto& q = s[k + 1];
            const int top = m[(size_t) q.top] > m[(size_t) p.top] ? q.top : p.top;
            if (! (bound (top, p.left, q.right) < t))
                runReaches = true;
            continue;
        }

        if (runReaches)
            for (size_t j = runStart; j <= k; ++j)
                appendPartial (m, s[j], maxIndex, partials);
        runStart = k + 1;
        runReaches = false;
    }

    // Gluing first sorts by frequency; the proof above assumes the scan's order is kept,
    // which it is unless centroids tie. Then measure the whole frame as before.
    const auto notBefore = [] (const Partial& a, const Partial& b) { return ! Partial::freqLess (a, b); };
    if (std::adjacent_find (partials->begin(), partials->end(), notBefore) != partials->end())
        detectPartials (m, partials);
}

float PartialDetection::computePeakIndexHalfProminenceAvg (const std::vector<float>& m, int peak,
                                                         int left, int right) const
{
    const float peakValue = m[(size_t) peak];
    const float level = (float) (peakValue - (peakValue - std::max (m[(size_t) left], m[(size_t) right])) * 0.5);

    float xL = (float) peak;
    float vL = m[(size_t) left];
    for (int k = left; k < peak; ++k)
    {
        const float a = m[(size_t) k];
        const float b = m[(size_t) (k + 1)];
        if (b > level)
        {
            const float t = (level - a) / (b - a);
            xL = (float) k + t;
            vL = a + (b - a) * t;
            break;
        }
    }

    float xR = (float) peak;
    float vR = m[(size_t) right];
    for (int k = right; k > peak; --k)
    {
        const float a = m[(size_t) k];
        const float b = m[(size_t) (k - 1)];
        if (b > level)
        {
            const float t = (level - a) / (b - a);
            xR = (float) k - t;
            vR = a + (b - a) * t;
            break;
        }
    }

    float sum = vL + vR;
    float weighted = vL * xL + vR * xR;
    const int first = (int) (xL + 1.0f);
    const int last = (int) xR;
    for (int k = first; k <= last; ++k)
    {
        sum += m[(size_t) k];
        weighted += (float) k * m[(size_t) k];
    }

    if (sum < zeroLevel)
        return 0.0f;
    return weighted / sum;
}

float PartialDetection::computePeakMagnInterp (const std::vector<float>& m, float freq) const
{
    return peakMagnInterp (fftSize, m, freq);
}

float PartialDetection::computePeakIndexAvg (const std::vector<float>& m, int start, int end)
{
    if (end < start)
        return 0.0f;

    float sum = 0.0f;
    float weighted = 0.0f;
    for (int k = start; k <= end; ++k)
    {
        const float v = m[(size_t) k];
        const float v3 = v * v * v;
        sum += v3;
        weighted += (float) k * v3;
    }

    if (sum < zeroLevel)
        return 0.0f;
    return weighted / sum;
}

float PartialDetection::computePeakHeight (const std::vector<float>& m, int peak, int left, int right)
{
    return m[(size_t) peak] - computePeakLowerFoot (m, left, right);
}

float PartialDetection::computePeakLowerFoot (const std::vector<float>& m, int left, int right)
{
    return std::min (m[(size_t) left], m[(size_t) right]);
}

float PartialDetection::computePeakHigherFoot (const std::vector<float>& m, int left, int right)
{
    return std::max (m[(size_t) left], m[(size_t) right]);
}

void PartialDetection::computePeaksHeights (const std::vector<float>& m, std::vector<Partial>* partials)
{
    for (auto& p : *partials)
        p.peakHeight = computePeakHeight (m, p.peakIndex, p.leftIndex, p.rightIndex);
}

bool PartialDetection::discardFlatPartial (const std::vector<float>& m, int peak, int left, int right)
{
    // In normalised dB only peaks within a fraction of a dB of the floor are this flat.
    // A zero peak value gives an infinite quotient (removed) or 0/0 (kept).
    return (float) (right - left) / m[(size_t) peak] > flatRatio;
}

void PartialDetection::discardFlatPartials (const std::vector<float>& m, std::vector<Partial>* partials)
{
    removeIf (partials, [&m] (const Partial& p) {
        return discardFlatPartial (m, p.peakIndex, p.leftIndex, p.rightIndex);
    });
}

void PartialDetection::suppressZeroFreqPartials (std::vector<Partial>* partials)
{
    removeIf (partials, [] (const Partial& p) { return p.freq < zeroLevel; });
}

float PartialDetection::thresholdHeight() const
{
    // The threshold in dB is the height a peak needs above its lower foot, minus 120 dB.
    return (threshold - AnalysisAxis::minAmpDB) / (AnalysisAxis::maxAmpDB - AnalysisAxis::minAmpDB);
}

void PartialDetection::thresholdPartialsPeakHeight (std::vector<Partial>* partials) const
{
    const float t = thresholdHeight();
    removeIf (partials, [t] (const Partial& p) { return ! (std::max (0.0f, p.peakHeight) >= t); });
}

bool PartialDetection::gluePartialBarbs (const std::vector<float>& m, std::vector<Partial>* partials)
{
    auto& list = *partials;
    Partial::sortByFreq (&list);

    gluedPartials.clear();
    bool glued = false;

    // The candidates of a partial are the later ones whose left foot is its right foot.
    // Pairs (left foot, index) sorted once find them in index order without a scan of the
    // whole rest of the list for every partial.
    partialsByLeftFoot.clear();
    for (size_t j = 0; j < list.size(); ++j)
        partialsByLeftFoot.emplace_back (list[j].leftIndex, (int) j);
    // The scan's peaks come with increasing feet: usually there is nothing to sort.
    if (! std::is_sorted (partialsByLeftFoot.begin(), partialsByLeftFoot.end()))
        std::sort (partialsByLeftFoot.begin(), partialsByLeftFoot.end());

    // The search key (right foot, index) mostly grows from one partial to the next, and so
    // does its place among the pairs: it is then found by stepping on from the last place,
    // which, unlike a binary search, costs no unpredictable branches.
    auto candidates = partialsByLeftFoot.begin();
    std::pair<int, int> previousKey { INT_MIN, INT_MIN };

    size_t i = 0;
    while (i < list.size())
    {
        const Partial& p = list[i];
        groupMembers.clear();
        groupMembers.push_back ((int) i);

        const std::pair<int, int> key { p.rightIndex, (int) i };
        if (key < previousKey)
            candidates = std::upper_bound (partialsByLeftFoot.begin(), partialsByLeftFoot.end(), key);
        else
            while (candidates != partialsByLeftFoot.end() && ! (key < *candidates))
                ++candidates;
        previousKey = key;

        const float a = m[(size_t) p.leftIndex];
        const float b = m[(size_t) p.rightIndex]; // the foot a barb would share
        const float promP = m[(size_t) p.peakIndex] - std::max (a, b);

        for (auto it = candidates; it != partialsByLeftFoot.end() && it->first == p.rightIndex; ++it)
        {
            const size_t j = (size_t) it->second;
            const Partial& q = list[j];

            const float d = m[(size_t) q.rightIndex];
            const float promQ = m[(size_t) q.peakIndex] - std::max (b, d);
            if (! (promQ > zeroLevel))
                continue;

            const float r = promP / promQ;
            if (! (r > barbProminenceRatio || r < 0.1f))
                continue;

            bool joins;
            if (promQ > promP)
                joins = std::max (a, b) > std::min (b, d) && q.amp > std::max (a, b) && b > d;
            else
                joins = std::max (b, d) > std::min (a, b) && p.amp > std::max (b, d) && b > a;

            if (joins)
                groupMembers.push_back ((int) j);
        }

        if (groupMembers.size() == 1)
        {
            gluedPartials.push_back (p);
        }
        else
        {
            Partial merged;
            merged.leftIndex = p.leftIndex;
            merged.rightIndex = list[(size_t) groupMembers.back()].rightIndex;

            // The frequency stays the cubic centroid of the span, but the peak bin is the top
            // of the span (the highest member's peak): the centroid leans towards the barb and
            // can land on the flank, where the height test would drop a strong partial.
            const float g = computePeakIndexAvg (m, merged.leftIndex, merged.rightIndex);
            const int top = BufferMath::findMaxIndex (m, merged.leftIndex, merged.rightIndex);
            merged.peakIndex = top >= 0 ? top : (int) g;
            merged.freq = (float) (g / (fftSize * 0.5));

            float amp = p.amp;
            for (int member : groupMembers)
                amp = std::max (amp, list[(size_t) member].amp);
            merged.amp = amp;

            merged.kalmanFilter.initEstimate (merged.freq);
            merged.predictedFreq = merged.freq;

            gluedPartials.push_back (merged);
            glued = true;
        }

        i += groupMembers.size();
    }

    list.swap (gluedPartials);
    return glued;
}
} // namespace vk
