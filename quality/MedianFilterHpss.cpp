#include "quality/MedianFilterHpss.h"

#include "quality/MedianFilter.h"

#include <algorithm>
#include <cmath>

namespace vk
{
MedianFilterHpss::MedianFilterHpss (const std::vector<float>& input, double sampleRate)
    : stft ((int) input.size(), sampleRate), spectra (stft.analyse (input))
{
    const int frames = stft.frames(), bins = stft.bins();
    const size_t cells = spectra.size();
    std::vector<float> magnitude (cells);
    for (size_t i = 0; i < cells; ++i)
        magnitude[i] = std::abs (spectra[i]);

    // Harmonic: along time in each bin; noise: along frequency in each frame.
    harmonicEnhanced = MedianFilter::alongTime (magnitude, frames, bins, kernel);
    noiseEnhanced = MedianFilter::alongFrequency (magnitude, frames, bins, kernel);
}

MedianFilterHpss::Stems MedianFilterHpss::separate (float margin) const
{
    OfflineStft::Spectra harmonic (spectra.size()), ketra (spectra.size());
    const double m2 = (double) margin * margin;
    for (size_t i = 0; i < spectra.size(); ++i)
    {
        const double h2 = (double) harmonicEnhanced[i] * harmonicEnhanced[i];
        const double p2 = (double) noiseEnhanced[i] * noiseEnhanced[i];
        // Where both estimates are zero the bin is silent; split it evenly.
        const double denominator = h2 + m2 * p2;
        const float mh = denominator > 0.0 ? (float) (h2 / denominator) : 0.5f;
        harmonic[i] = mh * spectra[i];
        if (margin == 1.0f)
            ketra[i] = (denominator > 0.0 ? (float) (p2 / denominator) : 0.5f) * spectra[i];
        else
            ketra[i] = spectra[i] - harmonic[i];
    }
    return { stft.synthesise (harmonic), stft.synthesise (ketra) };
}

MedianFilterHpss::Stems MedianFilterHpss::separate (const std::vector<float>& input, double sampleRate, float margin)
{
    return MedianFilterHpss (input, sampleRate).separate (margin);
}
} // namespace vk
