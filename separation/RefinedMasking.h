#pragma once

#include "dsp/ProcessSpec.h"
#include "separation/MaskFeatures.h"
#include "separation/MaskNetwork.h"

#include <complex>
#include <vector>

namespace vk
{
// The harmonic mask of the "Refined" separation: a small network's estimate, per bin, of the
// share of the bin's power that is harmonic, from the bin's level against its recent levels and
// its neighbours', the noise floor under it, the frame's broadband level and onsets, and the
// phase evidence of a sinusoid (MaskFeatures, MaskNetwork). The threshold moves every bin's
// decision alike: higher takes fewer, stronger partials as harmonic.
//
// The features look lookAheadFrames frames ahead, so the frame that comes out (and its mask) is
// that many hops old: the delay that getLatency of the processor reports.
//
// prepare allocates; process runs on the audio thread and allocates nothing.
class RefinedMasking
{
public:
    static constexpr int lookAheadFrames = MaskFeatures::lookAheadFrames;

    // Allocates: frames of up to the ProcessSpec's number of bins.
    void prepare (const ProcessSpec& spec);
    // Forgets the previous frames: the next ones come out of silence.
    void reset() noexcept;

    // The user's threshold in dB (-120..0).
    void setThreshold (float dB) noexcept { thresholdDB = dB; }

    // Takes the newest frame and its magnitudes; replaces the frame by the one lookAheadFrames
    // older and writes that frame's mask (0 in the two lowest bins). Sizes up to prepare's numBins.
    void process (std::vector<std::complex<float>>* spectrum, const std::vector<float>& magns,
                  std::vector<float>* mask) noexcept;

    // The last mask's frame as harmonic and noise amplitudes (their powers add up to the frame's),
    // computed on request for a display; no allocation when out has room for the frame.
    void getHarmonicAmps (std::vector<float>* out) const noexcept;
    void getKetraAmps (std::vector<float>* out) const noexcept;

    // The shift of every bin's decision (on the network's logistic scale) for a threshold:
    // 0 at the default -100 dB, towards the ketra part above it.
    static float biasForThreshold (float thresholdDB) noexcept;

private:
    void amps (std::vector<float>* out, bool harmonic) const noexcept;

    MaskFeatures features;
    MaskNetwork network;
    float thresholdDB = -100.0f;
    std::vector<float> lastMask;
    std::vector<float> lastMagns;
    int lastBins = 0;
};
} // namespace vk
