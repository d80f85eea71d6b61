#pragma once

#include "quality/MedianFilterHpss.h"
#include "quality/OfflineStft.h"

#include <vector>

namespace vk
{
// The second baseline: harmonic/percussive/residual separation with a separation factor beta
// (Driedger, Mueller and Disch, "Extending harmonic-percussive separation of audio signals",
// ISMIR 2014), offline, on the plug-in's STFT like the other reference methods.
//   H = median of |X| along time over the paper's 200 ms, P = median along frequency over its
//   500 Hz (both as the nearest odd numbers of frames and bins),
//   Mh = [H / (P + eps) > beta], Mp = [P / (H + eps) >= beta], Mr = 1 - (Mh + Mp).
// Binary masks; beta = 1 is plain binary HPSS, a larger beta leaves a residual that is neither
// clearly harmonic nor clearly percussive. The harmonic stem is Mh X; the ketra stem takes the
// residual and the percussive part, (Mr + Mp) X = X - Mh X.
class HarmonicPercussiveResidual
{
public:
    // Analyses the input once for any number of separation factors.
    HarmonicPercussiveResidual (const std::vector<float>& input, double sampleRate);

    // Both stems are as long as the input and aligned with it.
    MedianFilterHpss::Stems separate (float beta) const;

    // All three parts, for checking what goes where.
    struct Parts
    {
        std::vector<float> harmonic, percussive, residual;
    };
    Parts parts (float beta) const;

    int timeKernel() const { return timeFrames; }
    int frequencyKernel() const { return frequencyBins; }

    static constexpr double timeSpanSeconds = 0.2;
    static constexpr double frequencySpanHz = 500.0;

private:
    enum class Part
    {
        harmonic,
        percussive,
        residual
    };
    Part partOf (size_t cell, float beta) const;

    OfflineStft stft;
    OfflineStft::Spectra spectra;
    int timeFrames = 1, frequencyBins = 1;
    std::vector<float> harmonicEnhanced, percussiveEnhanced; // the two medians, frame-major
};
} // namespace vk
