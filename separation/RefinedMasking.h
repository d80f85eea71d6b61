#pragma once

#include "separation/NoiseFloorEstimator.h"

#include <complex>
#include <vector>

namespace vk
{
// The harmonic mask of the "Refined" separation. A partial is steady along time and narrow
// along frequency; noise is the opposite. Each bin's harmonic level is the median of its
// magnitude over a few frames around it (so a frame or two where a partial dips or a noise
// burst passes does not decide), its noise level the median of those over the neighbouring
// bins (NoiseFloorEstimator), and the mask a steep soft decision between the two:
// m = H^8 / (H^8 + (margin N)^8). The threshold sets the margin. Both levels are relative to
// the material, so the result does not depend on its level.
//
// The median looks lookAheadFrames frames ahead, so the frame that comes out (and its mask) is
// that many hops old: the delay that getLatency of the processor reports.
//
// prepare allocates; process runs on the audio thread and allocates nothing.
class RefinedMasking
{
public:
    static constexpr int lookAheadFrames = 4;
    static constexpr int medianFrames = 2 * lookAheadFrames + 1;

    // Allocates: frames of up to numBins bins.
    void prepare (int numBins);
    // Forgets the previous frames: the next ones come out of silence.
    void reset() noexcept;

    // The user's threshold in dB (-120..0): higher asks a partial to stand further out of the noise.
    void setThreshold (float dB) noexcept { thresholdDB = dB; }

    // Takes the newest frame and its magnitudes; replaces the frame by the one lookAheadFrames
    // older and writes that frame's mask (0 in the two lowest bins). Sizes up to prepare's numBins.
    void process (std::vector<std::complex<float>>* spectrum, const std::vector<float>& magns,
                  std::vector<float>* mask) noexcept;

    // The last mask's frame as harmonic and noise amplitudes (their powers add up to the frame's).
    const std::vector<float>& getHarmonicAmps() const noexcept { return harmonicAmps; }
    const std::vector<float>& getNoiseAmps() const noexcept { return noiseAmps; }

    // How far, as an amplitude ratio, the harmonic level must exceed the noise level for the
    // mask to reach one half.
    static float marginForThreshold (float thresholdDB) noexcept;

private:
    void computeTimeMedian (int n) noexcept;
    const std::vector<float>& magnsAgo (int frames) const noexcept;

    NoiseFloorEstimator floorEstimator;
    float thresholdDB = -100.0f;

    std::vector<std::vector<float>> magnRing; // the last medianFrames frames' magnitudes
    std::vector<std::vector<std::complex<float>>> spectrumRing; // the last lookAheadFrames + 1 frames
    int newest = 0;
    int spectrumNewest = 0;
    std::vector<float> timeMedian;
    std::vector<float> floor;
    std::vector<float> harmonicAmps;
    std::vector<float> noiseAmps;
};
} // namespace vk
