#include "separation/MaskFeatures.h"

#include "dsp/VectorMath.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

namespace vk
{
namespace
{
// A magnitude this small is silence; its level is the log of this.
constexpr float silence = 1e-20f;
// The minimum tracker rises by 1 % a frame (about 7.5 dB a second) when nothing is lower.
const float trackerRise = std::log (1.01f);
// A level within 100 dB of silence's is silence too: no recorded or generated sound is that quiet.
const float quietestSound = std::log (silence * 1.0e5f);
// The tracker of a bin that has had no sound yet: above any level, so the first one takes it.
constexpr float emptyTracker = std::numeric_limits<float>::max();
// Time constants, in frames, of the two running averages of the level, and of the onset
// detector's average of the broadband flux (about 93 ms, 280 ms and one second at 44.1 kHz).
const float fastDecay = std::exp (-1.0f / 8.0f);
const float slowDecay = std::exp (-1.0f / 24.0f);
const float fluxDecay = std::exp (-1.0f / 86.0f);
constexpr int onsetCap = 40;
constexpr float featureLimit = 11.5f; // natural log: 100 dB
// The noise floor: the median over a third of an octave each side (at least three bins, at most
// ten), at centres a seventh of an octave apart, linear in between: a floor that follows the
// material's spectral shape and that a steep tilt at low frequencies doesn't lift.
constexpr int maxHalfWidth = 10;
constexpr float logCentreStep = 1.104f; // 2^(1/7)
constexpr float paddingValue = 1.0e30f;

// The compare-exchanges of Batcher's odd-even merge sort of 21 values that the middle value
// depends on: its median.
constexpr int medianOf21[][2] = {
    {0,1},{2,3},{0,2},{1,3},{1,2},{4,5},{6,7},{4,6},{5,7},{5,6},{0,4},{2,6},{2,4},{1,5},{3,7},{3,5},{1,2},{3,4},{5,6},
    {8,9},{10,11},{8,10},{9,11},{9,10},{12,13},{14,15},{12,14},{13,15},{13,14},{8,12},{10,14},{10,12},{9,13},{11,15},
    {11,13},{9,10},{11,12},{13,14},{0,8},{4,12},{4,8},{2,10},{6,14},{6,10},{2,4},{6,8},{10,12},{1,9},{5,13},{5,9},
    {3,11},{7,15},{7,11},{3,5},{7,9},{11,13},{1,2},{3,4},{5,6},{7,8},{9,10},{11,12},{16,17},{18,19},{16,18},{17,19},
    {17,18},{16,20},{18,20},{17,18},{19,20},{18,20},{17,18},{19,20},{0,16},{8,16},{4,20},{12,20},{12,16},{2,18},
    {10,18},{6,10},{10,12},{1,17},{9,17},{5,9},{3,19},{11,19},{7,11},{7,9},{9,10}
};

inline void order (float& a, float& b) noexcept
{
    const float lo = std::min (a, b);
    b = std::max (a, b);
    a = lo;
}

// Eight bins at a time: the compiler doesn't vectorise the sorting networks over several rows of
// bins on its own. One AVX register in the AVX2 copies of the functions below, two SSE registers
// in the others; the selections are those of minps and maxps either way.
typedef float Lanes __attribute__ ((vector_size (32)));
constexpr int lanes = 8;

inline Lanes load (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline void order (Lanes& a, Lanes& b) noexcept
{
    const Lanes lo = a < b ? a : b;
    b = a > b ? a : b;
    a = lo;
}

template <typename T>
inline void sortNineOf (T& p0, T& p1, T& p2, T& p3, T& p4, T& p5, T& p6, T& p7, T& p8) noexcept
{
    order (p0, p3); order (p1, p7); order (p2, p5); order (p4, p8);
    order (p0, p7); order (p2, p4); order (p3, p8); order (p5, p6);
    order (p0, p2); order (p1, p3); order (p4, p5); order (p7, p8);
    order (p1, p4); order (p3, p6); order (p5, p7);
    order (p0, p1); order (p2, p4); order (p3, p5); order (p6, p8);
    order (p2, p3); order (p4, p5); order (p6, p7);
    order (p1, p2); order (p3, p4); order (p5, p6);
}

} // namespace

// The per-frame work runs in whole vectors; on processors with AVX2 each function runs a copy
// compiled for it, twice as wide, chosen once when the library loads.
#if VK_NO_TARGET_CLONES
 #define VK_WIDE_VECTORS
#else
 #define VK_WIDE_VECTORS __attribute__ ((target_clones ("avx2", "default")))
#endif

void MaskFeatures::prepare (const ProcessSpec& spec)
{
    bins = std::max (spec.numBins(), 1);
    stride_ = (bins + 15) / 16 * 16;
    // Every row of bins is padded to stride_, so the loops may run in whole vectors.
    const auto n = (size_t) stride_;
    frames.allocate (window, Frame { std::vector<float> (n), std::vector<std::complex<float>> (n),
                                     std::vector<float> (n), std::vector<float> (n), std::vector<float> (n) });
    bothMedian.assign (n, 0.0f);
    logPosition.assign (n, 0.0f);
    for (size_t k = 0; k < (size_t) bins; ++k)
        logPosition[k] = std::log ((float) (k + 1) / (float) bins);
    for (auto* v : { &median, &minimum, &maximum, &lowQuartile, &highQuartile, &pastMax, &floorLevel, &frameFloor,
                     &tracker, &fastAverage, &slowAverage, &coherence })
        v->assign (n, 0.0f);
    for (auto* v : { &unitRe, &unitIm, &previousRe, &previousIm })
        v->assign (n, 0.0f);
    centres.bins.clear();
    centres.halfWidths.clear();
    centres.gather.clear();
    for (int centre = 0;;)
    {
        centres.bins.push_back (centre);
        centres.halfWidths.push_back (std::clamp ((int) std::lround (0.26f * (float) centre), 3, maxHalfWidth));
        if (centre >= bins - 1)
            break;
        centre = std::min (std::max ((int) ((float) centre * logCentreStep), centre + 1), bins - 1);
    }
    centres.padded = ((int) centres.bins.size() + 15) / 16 * 16;
    windows.assign ((size_t) floorWindow * (size_t) centres.padded, 0.0f);
    floorSource.assign ((size_t) bins + 3, 0.0f);
    floorSource[(size_t) bins] = paddingValue;
    floorSource[(size_t) bins + 1] = -paddingValue;
    const int padHigh = bins, padLow = bins + 1, zero = bins + 2;
    centres.gather.assign ((size_t) floorWindow * (size_t) centres.padded, zero);
    for (int j = 0; j < floorWindow; ++j)
        for (int c = 0; c < (int) centres.bins.size(); ++c)
        {
            const int half = centres.halfWidths[(size_t) c];
            const int width = 2 * half + 1;
            centres.gather[(size_t) (j * centres.padded + c)] =
                j < width ? std::clamp (centres.bins[(size_t) c] - half + j, 0, bins - 1)
                          : ((j - width) % 2 == 0 ? padHigh : padLow);
        }
    features.assign ((size_t) numBinFeatures * (size_t) stride_, 0.0f);
    reset();
}

void MaskFeatures::reset() noexcept
{
    for (auto& f : frames.allSlots())
    {
        std::fill (f.level.begin(), f.level.end(), std::log (silence));
        std::fill (f.spectrum.begin(), f.spectrum.end(), std::complex<float> {});
        for (auto* v : { &f.agreement, &f.advanceRe, &f.advanceIm })
            std::fill (v->begin(), v->end(), 0.0f);
    }
    frames.clear();
    while (! frames.full())
        frames.push();
    for (auto* v : { &unitRe, &unitIm })
        std::fill (v->begin(), v->end(), 0.0f);
    flux.fill (0.0f);
    std::fill (tracker.begin(), tracker.end(), emptyTracker);
    std::fill (fastAverage.begin(), fastAverage.end(), std::log (silence));
    std::fill (slowAverage.begin(), slowAverage.end(), std::log (silence));
    fluxAverage = 0.0f;
    framesSinceOnset = onsetCap;
    framesSeen = 0;
}

const float* MaskFeatures::levelAgo (int ago) const noexcept
{
    return frames.ago (ago).level.data();
}

const std::complex<float>* MaskFeatures::spectrumAgo (int ago) const noexcept
{
    return frames.ago (ago).spectrum.data();
}

const float* MaskFeatures::advanceReAgo (int ago) const noexcept
{
    return frames.ago (ago).advanceRe.data();
}

const float* MaskFeatures::advanceImAgo (int ago) const noexcept
{
    return frames.ago (ago).advanceIm.data();
}

const float* MaskFeatures::bothAgo (int ago) const noexcept
{
    return frames.ago (ago).agreement.data();
}

VK_WIDE_VECTORS
void MaskFeatures::push (const std::complex<float>* spectrum, const float* magns, int n) noexcept
{
    n = std::min (n, bins);
    auto& newest = frames.push();
    auto& level = newest.level;
    auto& frameSpectrum = newest.spectrum;
    std::copy_n (spectrum, n, frameSpectrum.begin());
    std::fill (frameSpectrum.begin() + n, frameSpectrum.end(), std::complex<float> {});
    for (int k = 0; k < n; ++k)
        level[(size_t) k] = magns[k] + silence;
    std::fill (level.begin() + n, level.end(), silence);
    VectorMath::log (level.data(), bins);

    // The broadband flux into the newest frame: how much the levels rose, on average (each bin's
    // rise limited like the features, so that a stream's first frames, rising out of silence, rise
    // alike at any level).
    const float* previous = levelAgo (1);
    float rise = 0.0f;
    for (int k = 0; k < bins; ++k)
        rise += std::min (std::max (level[(size_t) k] - previous[k], 0.0f), featureLimit);
    const float newestFlux = rise / (float) bins;

    // The newest hop's phase advance per bin (the product of the two frames' unit vectors), and
    // how well it agrees with its neighbours': a sinusoid advances every bin of its main lobe
    // alike, noise each bin its own way.
    std::swap (unitRe, previousRe);
    std::swap (unitIm, previousIm);
    {
        const float* __restrict x = reinterpret_cast<const float*> (frameSpectrum.data());
        float* __restrict ur = unitRe.data();
        float* __restrict ui = unitIm.data();
        // Branch-free, so that it vectorises: a silent bin's unit vector comes out (near) zero.
        for (int k = 0; k < bins; ++k)
        {
            const float re = x[2 * k], im = x[2 * k + 1];
            const float inv = 1.0f / std::sqrt (std::max (re * re + im * im, 1.0e-30f));
            ur[k] = re * inv;
            ui[k] = im * inv;
        }
    }
    {
        const float* __restrict ur = unitRe.data();
        const float* __restrict ui = unitIm.data();
        const float* __restrict pr = previousRe.data();
        const float* __restrict pi = previousIm.data();
        float* __restrict ar = newest.advanceRe.data();
        float* __restrict ai = newest.advanceIm.data();
        for (int k = 0; k < bins; ++k)
        {
            ar[k] = ur[k] * pr[k] + ui[k] * pi[k];
            ai[k] = ui[k] * pr[k] - ur[k] * pi[k];
        }
    }
    {
        const float* __restrict ar = newest.advanceRe.data();
        const float* __restrict ai = newest.advanceIm.data();
        float* __restrict both = newest.agreement.data();
        // Re(u v*) with each neighbour: the end bins count themselves as their missing neighbour.
        const auto agreement = [ar, ai, both] (int k, int down, int up)
        {
            both[k] = 0.5f * (ar[k] * ar[up] + ai[k] * ai[up] + ar[k] * ar[down] + ai[k] * ai[down]);
        };
        agreement (0, 0, std::min (1, bins - 1));
        if (bins > 1)
            agreement (bins - 1, bins - 2, bins - 1);
        for (int k = 1; k < bins - 1; ++k)
            both[k] = 0.5f * (ar[k] * (ar[k + 1] + ar[k - 1]) + ai[k] * (ai[k + 1] + ai[k - 1]));
    }

    ++framesSeen;
    computeOrderStatistics();
    computeBinFeatures();
    computeFrameFeatures (newestFlux);
}

VK_WIDE_VECTORS
void MaskFeatures::computeOrderStatistics() noexcept
{
    static_assert (window == 9, "the network sorts nine frames");
    const float* __restrict r0 = frames.allSlots()[0].level.data();
    const float* __restrict r1 = frames.allSlots()[1].level.data();
    const float* __restrict r2 = frames.allSlots()[2].level.data();
    const float* __restrict r3 = frames.allSlots()[3].level.data();
    const float* __restrict r4 = frames.allSlots()[4].level.data();
    const float* __restrict r5 = frames.allSlots()[5].level.data();
    const float* __restrict r6 = frames.allSlots()[6].level.data();
    const float* __restrict r7 = frames.allSlots()[7].level.data();
    const float* __restrict r8 = frames.allSlots()[8].level.data();
    float* __restrict lo = minimum.data();
    float* __restrict q2 = lowQuartile.data();
    float* __restrict mid = median.data();
    float* __restrict q6 = highQuartile.data();
    float* __restrict hi = maximum.data();
    for (int k = 0; k < stride_; k += lanes)
    {
        Lanes p0 = load (r0 + k), p1 = load (r1 + k), p2 = load (r2 + k), p3 = load (r3 + k), p4 = load (r4 + k),
              p5 = load (r5 + k), p6 = load (r6 + k), p7 = load (r7 + k), p8 = load (r8 + k);
        sortNineOf (p0, p1, p2, p3, p4, p5, p6, p7, p8);
        store (lo + k, p0);
        store (q2 + k, p2);
        store (mid + k, p4);
        store (q6 + k, p6);
        store (hi + k, p8);
    }
}

// The medians of windows of up to floorWindow bins around the given centres (a window narrower
// than that is padded with as many very high as very low values, which leaves its median alone),
// all centres at once: a fixed selection network, branch-free, with the centres in the inner
// loops so that it vectorises. Then linear between the centres.
VK_WIDE_VECTORS
void MaskFeatures::floorOf (const float* in, float* out) noexcept
{
    const int count = (int) centres.bins.size();
    const int padded = centres.padded;
    // The windows' values come from the levels and two padding values past their end, by a table
    // made when prepared.
    std::copy_n (in, bins, floorSource.begin());
    {
        const float* __restrict source = floorSource.data();
        const int* __restrict index = centres.gather.data();
        float* __restrict rows = windows.data();
        for (int i = 0; i < floorWindow * padded; ++i)
            rows[i] = source[index[i]];
    }
    for (const auto& pair : medianOf21)
    {
        float* __restrict lo = windows.data() + (size_t) pair[0] * (size_t) padded;
        float* __restrict hi = windows.data() + (size_t) pair[1] * (size_t) padded;
        for (int c = 0; c < padded; ++c)
        {
            const float x = lo[c], y = hi[c];
            lo[c] = std::min (x, y);
            hi[c] = std::max (x, y);
        }
    }
    const float* medians = windows.data() + (size_t) (floorWindow / 2) * (size_t) padded;

    out[0] = medians[0];
    for (int c = 1; c < count; ++c)
    {
        const int from = centres.bins[(size_t) c - 1], to = centres.bins[(size_t) c];
        const float step = (medians[c] - medians[c - 1]) / (float) (to - from);
        for (int i = from + 1; i <= to; ++i)
            out[i] = medians[c - 1] + step * (float) (i - from);
    }
}

VK_WIDE_VECTORS
void MaskFeatures::computeBinFeatures() noexcept
{
    constexpr int centreAgo = lookAheadFrames;
    const float* a = levelAgo (centreAgo);
    const float* h = median.data();
    floorOf (h, floorLevel.data());
    floorOf (a, frameFloor.data());

    // The lowest level the centre frame's bins have had lately, rising slowly. Digital silence
    // (a stream's start, a gap between takes) says nothing of the noise floor: it empties the
    // tracker, and the next sound starts it afresh at its own level, as at a stream's start. Were
    // silence a level, the tracker would need a minute to climb back from it, and its features
    // would sit at their limit until then and leave it in the middle of a song.
    {
        const float* __restrict level = a;
        float* __restrict t = tracker.data();
        for (int k = 0; k < bins; ++k)
        {
            const float tracked = std::min (level[k], t[k]) + trackerRise;
            t[k] = level[k] > quietestSound ? tracked : emptyTracker;
        }
    }
    {
        static_assert (lookAheadFrames == 4, "the past maximum looks four frames back");
        const float* __restrict p1 = levelAgo (centreAgo + 1);
        const float* __restrict p2 = levelAgo (centreAgo + 2);
        const float* __restrict p3 = levelAgo (centreAgo + 3);
        const float* __restrict p4 = levelAgo (centreAgo + 4);
        float* __restrict m = pastMax.data();
        for (int k = 0; k < bins; ++k)
            m[k] = std::max (std::max (p1[k], p2[k]), std::max (p3[k], p4[k]));
    }

    // Phase coherence along time at the centre frame: the advance into it and out of it agree
    // for a steady sinusoid.
    const float* __restrict intoRe = advanceReAgo (centreAgo);
    const float* __restrict intoIm = advanceImAgo (centreAgo);
    {
        const float* __restrict outRe = advanceReAgo (centreAgo - 1);
        const float* __restrict outIm = advanceImAgo (centreAgo - 1);
        float* __restrict c = coherence.data();
        for (int k = 0; k < bins; ++k)
            c[k] = outRe[k] * intoRe[k] + outIm[k] * intoIm[k];
    }

    // The phase agreement at the centre frame, its best side, and its median along time.
    const float* both = bothAgo (centreAgo);
    {
        const float* __restrict r0 = frames.allSlots()[0].agreement.data();
        const float* __restrict r1 = frames.allSlots()[1].agreement.data();
        const float* __restrict r2 = frames.allSlots()[2].agreement.data();
        const float* __restrict r3 = frames.allSlots()[3].agreement.data();
        const float* __restrict r4 = frames.allSlots()[4].agreement.data();
        const float* __restrict r5 = frames.allSlots()[5].agreement.data();
        const float* __restrict r6 = frames.allSlots()[6].agreement.data();
        const float* __restrict r7 = frames.allSlots()[7].agreement.data();
        const float* __restrict r8 = frames.allSlots()[8].agreement.data();
        float* __restrict bothMid = bothMedian.data();
        for (int k = 0; k < stride_; k += lanes)
        {
            Lanes p0 = load (r0 + k), p1 = load (r1 + k), p2 = load (r2 + k), p3 = load (r3 + k), p4 = load (r4 + k),
                  p5 = load (r5 + k), p6 = load (r6 + k), p7 = load (r7 + k), p8 = load (r8 + k);
            sortNineOf (p0, p1, p2, p3, p4, p5, p6, p7, p8);
            store (bothMid + k, p4);
        }
    }

    // Neighbours of the end bins are the end bins themselves (clamped indices); the loops below
    // run over the bins in between without index arithmetic, so that they vectorise.
    const auto neighbour = [this] (int k, int d) { return std::clamp (k + d, 0, bins - 1); };
    float* f = features.data();
    const auto s = (size_t) stride_;
    float* row[numBinFeatures];
    for (int i = 0; i < numBinFeatures; ++i)
        row[i] = f + (size_t) i * s;

    // One loop per feature, on pointers that are known not to overlap, so that each vectorises.
    const int n = bins;
    // A level difference beyond 100 dB only says that one side is silence (before a stream's
    // first frames, say): past that it carries no information and would carry the level of the
    // material into the features.
    const auto difference = [n] (float* __restrict out, const float* __restrict x, const float* __restrict y)
    {
        for (int k = 0; k < n; ++k)
            out[k] = std::min (std::max (x[k] - y[k], -featureLimit), featureLimit);
    };
    const auto copy = [n] (float* __restrict out, const float* __restrict x)
    {
        for (int k = 0; k < n; ++k)
            out[k] = x[k];
    };
    difference (row[0], a, h);
    difference (row[1], h, floorLevel.data());
    difference (row[2], a, frameFloor.data());
    difference (row[3], h, frameFloor.data());
    difference (row[4], a, tracker.data());
    difference (row[5], h, tracker.data());
    difference (row[6], maximum.data(), h);
    difference (row[7], h, minimum.data());
    difference (row[8], highQuartile.data(), lowQuartile.data());
    difference (row[9], a, pastMax.data());
    copy (row[12], coherence.data());
    copy (row[14], logPosition.data());
    copy (row[15], both);
    copy (row[17], bothMedian.data());
    difference (row[19], h, fastAverage.data());
    difference (row[20], h, slowAverage.data());
    difference (row[21], a, fastAverage.data());
    difference (row[22], a, slowAverage.data());

    // The features that look at neighbouring bins: the ends first, then the rest.
    auto alongFrequency = [&] (int k, int down1, int up1, int down2, int up2)
    {
        row[10][k] = std::min (std::max (h[k] - 0.5f * (h[down2] + h[up2]), -featureLimit), featureLimit);
        row[11][k] = std::min (std::max (a[k] - 0.5f * (a[down2] + a[up2]), -featureLimit), featureLimit);
        row[13][k] = (coherence[(size_t) down1] + coherence[(size_t) k] + coherence[(size_t) up1]) / 3.0f;
        const float withUp = intoRe[k] * intoRe[up1] + intoIm[k] * intoIm[up1];
        const float withDown = intoRe[k] * intoRe[down1] + intoIm[k] * intoIm[down1];
        row[16][k] = std::max (withUp, withDown);
        row[18][k] = 0.5f * (both[down1] + both[up1]);
    };
    for (int k : { 0, 1, bins - 2, bins - 1 })
        if (k >= 0 && k < bins)
            alongFrequency (k, neighbour (k, -1), neighbour (k, 1), neighbour (k, -2), neighbour (k, 2));
    // The interior, one feature per loop on restrict pointers, so that each vectorises.
    {
        const float* __restrict hh = h;
        const float* __restrict aa = a;
        const float* __restrict c = coherence.data();
        const float* __restrict re = intoRe;
        const float* __restrict im = intoIm;
        const float* __restrict b = both;
        float* __restrict peakHarmonic = row[10];
        float* __restrict peakFrame = row[11];
        float* __restrict coherenceAround = row[13];
        float* __restrict bestSide = row[16];
        float* __restrict agreementAround = row[18];
        for (int k = 2; k < n - 2; ++k)
            peakHarmonic[k] = std::min (std::max (hh[k] - 0.5f * (hh[k - 2] + hh[k + 2]), -featureLimit), featureLimit);
        for (int k = 2; k < n - 2; ++k)
            peakFrame[k] = std::min (std::max (aa[k] - 0.5f * (aa[k - 2] + aa[k + 2]), -featureLimit), featureLimit);
        for (int k = 2; k < n - 2; ++k)
            coherenceAround[k] = (c[k - 1] + c[k] + c[k + 1]) / 3.0f;
        for (int k = 2; k < n - 2; ++k)
            bestSide[k] = std::max (re[k] * re[k + 1] + im[k] * im[k + 1], re[k] * re[k - 1] + im[k] * im[k - 1]);
        for (int k = 2; k < n - 2; ++k)
            agreementAround[k] = 0.5f * (b[k - 1] + b[k + 1]);
    }

    // The running averages take the centre frame after its features: they describe its past.
    {
        const bool first = framesSeen == lookAheadFrames + 1;
        const float fast = first ? 0.0f : fastDecay, slow = first ? 0.0f : slowDecay;
        float* __restrict fa = fastAverage.data();
        float* __restrict sa = slowAverage.data();
        const float* __restrict aa = a;
        for (int k = 0; k < bins; ++k)
        {
            fa[k] = fast * fa[k] + (1.0f - fast) * aa[k];
            sa[k] = slow * sa[k] + (1.0f - slow) * aa[k];
        }
    }
}

void MaskFeatures::computeFrameFeatures (float newestFlux) noexcept
{
    // flux[j] is the flux into the frame j frames before the newest.
    for (int j = window - 1; j > 0; --j)
        flux[(size_t) j] = flux[(size_t) (j - 1)];
    flux[0] = newestFlux;
    for (int j = 0; j < 7; ++j)
        frame[(size_t) j] = flux[(size_t) (lookAheadFrames - 2 + j)]; // two frames after the centre to four before

    // Frames since the last broadband onset at the centre, judged against the recent flux.
    const float centreFlux = flux[(size_t) lookAheadFrames];
    framesSinceOnset = centreFlux > 2.0f * fluxAverage + 0.01f ? 0 : std::min (framesSinceOnset + 1, onsetCap);
    fluxAverage = fluxDecay * fluxAverage + (1.0f - fluxDecay) * centreFlux;
    frame[7] = std::log (1.0f + (float) framesSinceOnset);
}
} // namespace vk
