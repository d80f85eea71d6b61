#include "quality/MedianFilterHpss.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// Median filter of one run of values with the kernel centred on each, mirrored at both ends as
// scipy's median_filter does by default (... 1 0 | 0 1 ... n-1 | n-1 n-2 ...).
void medianFilter (const float* in, int count, float* out, int kernel, std::vector<float>& padded,
                   std::vector<float>& window)
{
    const int half = kernel / 2;
    padded.resize ((size_t) (count + 2 * half));
    for (int k = -half; k < count + half; ++k)
    {
        int j = k;
        const int period = 2 * count;
        j = ((j % period) + period) % period;
        if (j >= count)
            j = period - 1 - j;
        padded[(size_t) (k + half)] = in[j];
    }
    // A sorted copy of the kernel's values slides along: one value out, one in.
    window.assign (padded.begin(), padded.begin() + kernel);
    std::sort (window.begin(), window.end());
    for (int i = 0;; ++i)
    {
        out[i] = window[(size_t) half];
        if (i + 1 == count)
            break;
        window.erase (std::lower_bound (window.begin(), window.end(), padded[(size_t) i]));
        const float incoming = padded[(size_t) (i + kernel)];
        window.insert (std::upper_bound (window.begin(), window.end(), incoming), incoming);
    }
}
} // namespace

MedianFilterHpss::MedianFilterHpss (const std::vector<float>& input, double sampleRate)
    : stft ((int) input.size(), sampleRate), spectra (stft.analyse (input))
{
    const int frames = stft.frames(), bins = stft.bins();
    const size_t cells = spectra.size();
    std::vector<float> magnitude (cells);
    for (size_t i = 0; i < cells; ++i)
        magnitude[i] = std::abs (spectra[i]);

    // Harmonic: along time in each bin; noise: along frequency in each frame.
    harmonicEnhanced.resize (cells);
    noiseEnhanced.resize (cells);
    std::vector<float> padded, scratch, column ((size_t) frames), filtered ((size_t) frames);
    for (int b = 0; b < bins; ++b)
    {
        for (int f = 0; f < frames; ++f)
            column[(size_t) f] = magnitude[(size_t) f * (size_t) bins + (size_t) b];
        medianFilter (column.data(), frames, filtered.data(), kernel, padded, scratch);
        for (int f = 0; f < frames; ++f)
            harmonicEnhanced[(size_t) f * (size_t) bins + (size_t) b] = filtered[(size_t) f];
    }
    for (int f = 0; f < frames; ++f)
        medianFilter (magnitude.data() + (size_t) f * (size_t) bins, bins,
                      noiseEnhanced.data() + (size_t) f * (size_t) bins, kernel, padded, scratch);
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
