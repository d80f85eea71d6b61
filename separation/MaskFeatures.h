#pragma once

#include "dsp/ProcessSpec.h"
#include "dsp/Ring.h"

#include <array>
#include <complex>
#include <vector>

namespace vk
{
// What the mask network sees of each bin of a frame: the bin's level against its own recent
// levels and its neighbours' (steadiness in time, peakiness along frequency, the noise floor under
// it, the broadband level of the frame), the phase evidence of a sinusoid (its phase advance the
// same in consecutive hops and in neighbouring bins), and, for the whole frame, how much broadband
// onset energy the frames around it carry.
//
// Frames go in as they come; the features describe the frame lookAheadFrames older, the one whose
// neighbours on both sides are known. All levels are natural logarithms of magnitudes, so every
// feature is a difference of levels and none depends on the material's level.
//
// prepare allocates; push and compute run on the audio thread and allocate nothing.
class MaskFeatures
{
public:
    static constexpr int lookAheadFrames = 4;
    static constexpr int window = 2 * lookAheadFrames + 1;
    static constexpr int numBinFeatures = 23;
    static constexpr int numFrameFeatures = 8;
    static constexpr int numFeatures = numBinFeatures + numFrameFeatures;

    // Allocates: frames of up to numBins bins.
    void prepare (const ProcessSpec& spec);
    // Forgets every frame: the next ones come out of silence.
    void reset() noexcept;

    // Takes the newest frame (its spectrum and magnitudes), then computes the features of the
    // frame lookAheadFrames older: bin features feature-major (feature f of bin k at
    // binFeatures()[f * stride() + k]), frame features once.
    void push (const std::complex<float>* spectrum, const float* magns, int n) noexcept;

    // The spectrum of the frame the features describe.
    const std::complex<float>* centreSpectrum() const noexcept { return spectrumAgo (lookAheadFrames); }

    const float* binFeatures() const noexcept { return features.data(); }
    const float* frameFeatures() const noexcept { return frame.data(); }
    int stride() const noexcept { return stride_; }
    int numBins() const noexcept { return bins; }

    // The centre frame's harmonic level (its median over the window) and noise floor, as
    // logarithms, for a display.
    const std::vector<float>& getHarmonicLevel() const noexcept { return median; }
    const std::vector<float>& getFloorLevel() const noexcept { return floorLevel; }

private:
    const float* levelAgo (int ago) const noexcept;
    const std::complex<float>* spectrumAgo (int ago) const noexcept;
    const float* bothAgo (int ago) const noexcept;
    // Each hop's phase advance per bin, as a unit vector: real parts, then imaginary parts.
    const float* advanceReAgo (int ago) const noexcept;
    const float* advanceImAgo (int ago) const noexcept;
    void computeOrderStatistics() noexcept;
    // Where the floor's medians are taken, and over how many bins each side.
    struct Centres
    {
        std::vector<int> bins;
        std::vector<int> halfWidths;
        int padded = 0; // the count rounded up to whole vectors
        std::vector<int> gather; // window value j of centre c: floorSource[gather[j * padded + c]]
    };
    static constexpr int floorWindow = 21;
    void floorOf (const float* levels, float* out) noexcept;
    void computeBinFeatures() noexcept;
    void computeFrameFeatures (float newestFlux) noexcept;

    int bins = 0;
    int stride_ = 0;
    int framesSeen = 0;

    // What is kept of each of the last `window` frames.
    struct Frame
    {
        std::vector<float> level;                  // log magnitudes
        std::vector<std::complex<float>> spectrum;
        std::vector<float> agreement;              // "both" of the phase evidence
        std::vector<float> advanceRe, advanceIm;
    };
    // Always full: it starts as `window` frames of silence.
    Ring<Frame> frames;
    std::array<float, window> flux {};

    std::vector<float> median, minimum, maximum, lowQuartile, highQuartile, pastMax;
    std::vector<float> floorLevel, frameFloor, tracker, fastAverage, slowAverage;
    std::vector<float> unitRe, unitIm, previousRe, previousIm; // the newest frames' bins as unit vectors
    std::vector<float> coherence;     // phase coherence along time at the centre frame
    std::vector<float> bothMedian;    // the phase agreement's median along time
    std::vector<float> logPosition;   // each bin's frequency on a log scale
    Centres centres;
    std::vector<float> windows;       // the floor's windows, value by value, all centres side by side
    std::vector<float> floorSource;   // a row of levels, then a high and a low padding value, then 0
    std::vector<float> features;
    std::array<float, numFrameFeatures> frame {};
    float fluxAverage = 0.0f;
    int framesSinceOnset = 40;
};
} // namespace vk
