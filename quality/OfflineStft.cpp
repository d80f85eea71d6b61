#include "quality/OfflineStft.h"

#include "dsp/SpectrumMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace vk
{
OfflineStft::OfflineStft (int lengthToUse, double sampleRate)
    : n (SpectrumMath::nearestPowerOfTwo ((int) (sampleRate / 23.0))), // the plug-in's frame size
      hop (n / 4),
      numBins (n / 2 + 1),
      numFrames ((lengthToUse + 2 * n) / hop + 1),
      length (lengthToUse)
{
    window.resize ((size_t) n);
    for (int j = 0; j < n; ++j)
        window[(size_t) j] = (float) (0.5 * (1.0 - std::cos (2.0 * M_PI * j / (n - 1))));
}

OfflineStft::Spectra OfflineStft::analyse (const std::vector<float>& signal) const
{
    juce::dsp::FFT fft ((int) std::lround (std::log2 (n)));
    Spectra spectra ((size_t) numFrames * (size_t) numBins);
    std::vector<float> buffer ((size_t) (2 * n));
    for (int f = 0; f < numFrames; ++f)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int j = 0; j < n; ++j)
        {
            const int t = f * hop + j - n;
            if (t >= 0 && t < length && t < (int) signal.size())
                buffer[(size_t) j] = signal[(size_t) t] * window[(size_t) j];
        }
        fft.performRealOnlyForwardTransform (buffer.data(), true);
        for (int b = 0; b < numBins; ++b)
            spectra[(size_t) f * (size_t) numBins + (size_t) b] = { buffer[(size_t) (2 * b)], buffer[(size_t) (2 * b + 1)] };
    }
    return spectra;
}

std::vector<float> OfflineStft::synthesise (const Spectra& spectra) const
{
    juce::dsp::FFT fft ((int) std::lround (std::log2 (n)));
    std::vector<float> sum ((size_t) numFrames * (size_t) hop + (size_t) n, 0.0f), norm (sum.size(), 0.0f);
    std::vector<float> frame ((size_t) (2 * n));
    for (int f = 0; f < numFrames; ++f)
    {
        for (int b = 0; b < numBins; ++b)
        {
            const auto x = spectra[(size_t) f * (size_t) numBins + (size_t) b];
            frame[(size_t) (2 * b)] = x.real();
            frame[(size_t) (2 * b + 1)] = x.imag();
        }
        fft.performRealOnlyInverseTransform (frame.data());
        // Weighted overlap-add: synthesis window, divided by the sum of the squared windows.
        for (int j = 0; j < n; ++j)
        {
            const size_t t = (size_t) (f * hop + j);
            const float w = window[(size_t) j];
            sum[t] += w * frame[(size_t) j];
            norm[t] += w * w;
        }
    }
    std::vector<float> out ((size_t) length);
    for (int t = 0; t < length; ++t)
    {
        const size_t at = (size_t) (t + n);
        out[(size_t) t] = sum[at] * (norm[at] > 0.0f ? 1.0f / norm[at] : 0.0f);
    }
    return out;
}
} // namespace vk
