#pragma once

#include "quality/OfflineStft.h"

#include <vector>

namespace vk
{
// The established baseline the plug-in's separation is compared with: harmonic/percussive
// separation by median filtering (Fitzgerald 2010; margins after Driedger et al. 2014), offline.
// Same STFT as the plug-in (its frame size for the rate, overlap 4, Hann), power-2 soft masks:
//   H = median of |X| along time (kernel frames), P = median of |X| along frequency (kernel bins),
//   Mh = H^2 / (H^2 + (margin P)^2), harmonic = Mh X.
// With margin 1 the noise side is Mp X, Mp = P^2 / (P^2 + H^2) (so the two add up to X);
// with a larger margin it is X - harmonic: what is not clearly harmonic goes to the noise side.
class MedianFilterHpss
{
public:
    struct Stems
    {
        std::vector<float> harmonic;
        std::vector<float> ketra;
    };

    static constexpr int kernel = 31;

    // Analyses the input once (spectrogram and both median filters) for any number of margins.
    MedianFilterHpss (const std::vector<float>& input, double sampleRate);

    // Both stems are as long as the input and aligned with it.
    Stems separate (float margin) const;

    static Stems separate (const std::vector<float>& input, double sampleRate, float margin);

private:
    OfflineStft stft;
    OfflineStft::Spectra spectra;
    std::vector<float> harmonicEnhanced, noiseEnhanced; // the two medians, frame-major
};
} // namespace vk
