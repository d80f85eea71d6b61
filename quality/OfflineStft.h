#pragma once

#include <complex>
#include <vector>

namespace vk
{
// The plug-in's STFT framing (its frame size for the rate, overlap 4, Hann) for offline
// reference methods: analysis of a whole signal and its exact weighted overlap-add inverse.
// Frames start one frame before the signal and reach past its end, so every sample is covered
// by four frames and synthesise (analyse (x)) gives x back to float rounding.
class OfflineStft
{
public:
    OfflineStft (int length, double sampleRate);

    using Spectra = std::vector<std::complex<float>>; // frame-major: frames() x bins()

    Spectra analyse (const std::vector<float>& signal) const;
    std::vector<float> synthesise (const Spectra& spectra) const;

    int frames() const { return numFrames; }
    int bins() const { return numBins; }

private:
    int n = 0, hop = 0, numBins = 0, numFrames = 0, length = 0;
    std::vector<float> window;
};
} // namespace vk
