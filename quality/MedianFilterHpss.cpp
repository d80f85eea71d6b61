#include "quality/MedianFilterHpss.h"

#include "dsp/SpectrumMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// Frames start n samples before the signal and reach past its end, so every sample is covered
// by all four frames and the overlap-add gives it back exactly.
int firstSample (int n) { return -n; }

// Median filter of one run of values with the kernel centred on each, mirrored at both ends as
// scipy's median_filter does by default (... 1 0 | 0 1 ... n-1 | n-1 n-2 ...).
void medianFilter (const float* in, int count, int stride, float* out, int kernel, std::vector<float>& padded,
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
        padded[(size_t) (k + half)] = in[(size_t) j * (size_t) stride];
    }
    // A sorted copy of the kernel's values slides along: one value out, one in.
    window.assign (padded.begin(), padded.begin() + kernel);
    std::sort (window.begin(), window.end());
    for (int i = 0;; ++i)
    {
        out[(size_t) i * (size_t) stride] = window[(size_t) half];
        if (i + 1 == count)
            break;
        window.erase (std::lower_bound (window.begin(), window.end(), padded[(size_t) i]));
        const float incoming = padded[(size_t) (i + kernel)];
        window.insert (std::upper_bound (window.begin(), window.end(), incoming), incoming);
    }
}
} // namespace

MedianFilterHpss::MedianFilterHpss (const std::vector<float>& input, double sampleRate)
    : n (SpectrumMath::nearestPowerOfTwo ((int) (sampleRate / 23.0))), // the plug-in's frame size
      hop (n / 4),
      bins (n / 2 + 1),
      length ((int) input.size())
{
    frames = (length + 2 * n) / hop + 1;
    window.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
        window[(size_t) j] = (float) (0.5 * (1.0 - std::cos (2.0 * M_PI * j / (n - 1))));

    juce::dsp::FFT fft ((int) std::lround (std::log2 (n)));
    const size_t cells = (size_t) frames * (size_t) bins;
    spectra.resize (cells);
    std::vector<float> magnitude (cells);
    std::vector<float> buffer ((size_t) (2 * n));
    for (int f = 0; f < frames; ++f)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int j = 0; j < n; ++j)
        {
            const int t = firstSample (n) + f * hop + j;
            if (t >= 0 && t < length)
                buffer[(size_t) j] = input[(size_t) t] * window[(size_t) j];
        }
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        for (int b = 0; b < bins; ++b)
        {
            const std::complex<float> x (buffer[(size_t) (2 * b)], buffer[(size_t) (2 * b + 1)]);
            spectra[(size_t) f * (size_t) bins + (size_t) b] = x;
            magnitude[(size_t) f * (size_t) bins + (size_t) b] = std::abs (x);
        }
    }

    // Harmonic: along time in each bin; noise: along frequency in each frame.
    harmonicEnhanced.resize (cells);
    noiseEnhanced.resize (cells);
    std::vector<float> padded, scratch, column ((size_t) frames), filtered ((size_t) frames);
    for (int b = 0; b < bins; ++b)
    {
        for (int f = 0; f < frames; ++f)
            column[(size_t) f] = magnitude[(size_t) f * (size_t) bins + (size_t) b];
        medianFilter (column.data(), frames, 1, filtered.data(), kernel, padded, scratch);
        for (int f = 0; f < frames; ++f)
            harmonicEnhanced[(size_t) f * (size_t) bins + (size_t) b] = filtered[(size_t) f];
    }
    for (int f = 0; f < frames; ++f)
        medianFilter (magnitude.data() + (size_t) f * (size_t) bins, bins, 1,
                      noiseEnhanced.data() + (size_t) f * (size_t) bins, kernel, padded, scratch);
}

MedianFilterHpss::Stems MedianFilterHpss::separate (float margin) const
{
    juce::dsp::FFT fft ((int) std::lround (std::log2 (n)));
    std::vector<float> harmonicOut ((size_t) frames * (size_t) hop + (size_t) n, 0.0f);
    std::vector<float> ketraOut (harmonicOut.size(), 0.0f), norm (harmonicOut.size(), 0.0f);
    std::vector<float> harmonicFrame ((size_t) (2 * n)), ketraFrame ((size_t) (2 * n));
    const double m2 = (double) margin * margin;
    for (int f = 0; f < frames; ++f)
    {
        for (int b = 0; b < bins; ++b)
        {
            const size_t at = (size_t) f * (size_t) bins + (size_t) b;
            const double h2 = (double) harmonicEnhanced[at] * harmonicEnhanced[at];
            const double p2 = (double) noiseEnhanced[at] * noiseEnhanced[at];
            // Where both estimates are zero the bin is silent; split it evenly.
            const double denominator = h2 + m2 * p2;
            const float mh = denominator > 0.0 ? (float) (h2 / denominator) : 0.5f;
            const auto x = spectra[at];
            const auto harmonic = mh * x;
            std::complex<float> ketra;
            if (margin == 1.0f)
                ketra = (denominator > 0.0 ? (float) (p2 / denominator) : 0.5f) * x;
            else
                ketra = x - harmonic;
            harmonicFrame[(size_t) (2 * b)] = harmonic.real();
            harmonicFrame[(size_t) (2 * b + 1)] = harmonic.imag();
            ketraFrame[(size_t) (2 * b)] = ketra.real();
            ketraFrame[(size_t) (2 * b + 1)] = ketra.imag();
        }
        fft.performRealOnlyInverseTransform (harmonicFrame.data());
        fft.performRealOnlyInverseTransform (ketraFrame.data());
        // Weighted overlap-add: synthesis window, divided by the sum of the squared windows.
        for (int j = 0; j < n; ++j)
        {
            const size_t t = (size_t) (f * hop + j);
            const float w = window[(size_t) j];
            harmonicOut[t] += w * harmonicFrame[(size_t) j];
            ketraOut[t] += w * ketraFrame[(size_t) j];
            norm[t] += w * w;
        }
    }

    Stems stems;
    stems.harmonic.resize ((size_t) length);
    stems.ketra.resize ((size_t) length);
    for (int t = 0; t < length; ++t)
    {
        const size_t at = (size_t) (t - firstSample (n));
        const float g = norm[at] > 0.0f ? 1.0f / norm[at] : 0.0f;
        stems.harmonic[(size_t) t] = harmonicOut[at] * g;
        stems.ketra[(size_t) t] = ketraOut[at] * g;
    }
    return stems;
}

MedianFilterHpss::Stems MedianFilterHpss::separate (const std::vector<float>& input, double sampleRate, float margin)
{
    return MedianFilterHpss (input, sampleRate).separate (margin);
}
} // namespace vk
