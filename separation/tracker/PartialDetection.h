#pragma once

#include "dsp/ProcessSpec.h"
#include "separation/tracker/Partial.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace vk
{
// Finds the partials of one frame given on the tracker's analysis axis (normalised dB at
// N/2+1 mel-spaced points): the peaks of the scan, measured, barbs glued to their peaks,
// flat and low ones removed.
//
// prepare reserves the per-frame lists for an FFT size; after it a frame allocates nothing
// once the sizes have settled. Audio thread only; never shared.
class PartialDetection
{
public:
    PartialDetection() = default;

    // Allocates: reserves the scratch lists for frames of the ProcessSpec's number of bins.
    void prepare (const ProcessSpec& spec);

    // The height in dB a peak needs above its lower foot, counted from -120 dB.
    void setThreshold (float dB) noexcept { threshold = dB; }
    // Highest position searched, as a fraction of the axis; 0 or below searches it all.
    void setMaxDetectFreq (float normalisedFreq) noexcept { maxDetectFreq = normalisedFreq; }

    // The frame's partials, by frequency, as the tracker keeps them.
    void detect (const std::vector<float>& frame, std::vector<Partial>* partials);

    // Every peak of the scan, measured.
    void detectPartials (const std::vector<float>& frame, std::vector<Partial>* partials);
    // The same list after the height threshold as detectPartials, but without measuring the
    // runs of peaks that the threshold would provably remove after gluing.
    void detectPartialsPruned (const std::vector<float>& frame, std::vector<Partial>* partials);

    // Steps of detect, in its order after the scan.
    static void suppressZeroFreqPartials (std::vector<Partial>* partials);
    bool gluePartialBarbs (const std::vector<float>& frame, std::vector<Partial>* partials);
    static void discardFlatPartials (const std::vector<float>& frame, std::vector<Partial>* partials);
    static void computePeaksHeights (const std::vector<float>& frame, std::vector<Partial>* partials);
    void thresholdPartialsPeakHeight (std::vector<Partial>* partials) const;

    // Measures of one peak between its feet.
    float computePeakIndexHalfProminenceAvg (const std::vector<float>& frame, int peakIndex,
                                             int leftIndex, int rightIndex) const;
    // The value at a partial's freq, interpolated linearly between its two points.
    float computePeakMagnInterp (const std::vector<float>& frame, float freq) const;
    static float computePeakIndexAvg (const std::vector<float>& frame, int start, int end);
    static float computePeakHeight (const std::vector<float>& frame, int peakIndex, int leftIndex, int rightIndex);
    static float computePeakLowerFoot (const std::vector<float>& frame, int leftIndex, int rightIndex);
    static float computePeakHigherFoot (const std::vector<float>& frame, int leftIndex, int rightIndex);
    static bool discardFlatPartial (const std::vector<float>& frame, int peakIndex, int leftIndex, int rightIndex);

private:
    // A peak found by the scan: its feet and its top point.
    struct PeakSpan
    {
        int left, top, right;
    };

    // Empties the lists and scans the frame's peaks into peakSpans; returns the highest bin
    // that may hold a peak, or 0 (with no peaks) when the frame is too short to have one.
    int startDetection (const std::vector<float>& frame, std::vector<Partial>* partials);
    void scanPeaks (const std::vector<float>& frame, int maxIndex, std::vector<PeakSpan>* peaks);
    // Measures a peak of the scan (centroid, amplitude) and appends its partial.
    void appendPartial (const std::vector<float>& frame, const PeakSpan& span, int maxIndex,
                        std::vector<Partial>* partials) const;
    int computeMaxIndex (int numValues) const;
    // The threshold as a height on the normalised axis.
    float thresholdHeight() const;

    int fftSize = 0;
    float threshold = -60.0f;
    float maxDetectFreq = -1.0f;

    // Per-frame scratch: cleared and refilled, never shrunk.
    std::vector<PeakSpan> peakSpans;                     // the scan's peaks
    std::vector<uint64_t> scanBits;                      // the scan's bit sets of walk stops
    std::vector<Partial> gluedPartials;                  // output of gluePartialBarbs
    std::vector<int> groupMembers;                       // indices of one barb group
    std::vector<std::pair<int, int>> partialsByLeftFoot; // (leftIndex, index) by left foot
};
} // namespace vk
