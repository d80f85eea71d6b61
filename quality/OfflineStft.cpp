#include "quality/OfflineStft.h"

#include "dsp/RealFft.h"
#include "dsp/SpectrumMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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
    RealFft fft;
    fft.prepare (n);
    float* buffer = fft.getTimeData();
    Spectra spectra ((size_t) numFrames * (size_t) numBins);
    for (int f = 0; f < numFrames; ++f)
    {
        for (int j = 0; j < n; ++j)
        {
            const int t = f * hop + j - n;
            buffer[j] = t >= 0 && t < length && t < (int) signal.size() ? signal[(size_t) t] * window[(size_t) j] : 0.0f;
        }
        fft.forward();
        std::copy_n (fft.getSpectrumData(), numBins, spectra.begin() + (std::ptrdiff_t) f * numBins);
    }
    return spectra;
}

std::vector<float> OfflineStft::synthesise (const Spectra& spectra) const
{
    RealFft fft;
    fft.prepare (n);
    const float* frame = fft.getTimeData();
    std::vector<float> sum ((size_t) numFrames * (size_t) hop + (size_t) n, 0.0f), norm (sum.size(), 0.0f);
    for (int f = 0; f < numFrames; ++f)
    {
        std::copy_n (spectra.begin() + (std::ptrdiff_t) f * numBins, numBins, fft.getSpectrumData());
        fft.inverse();
        // Weighted overlap-add: synthesis window, divided by the sum of the squared windows.
        for (int j = 0; j < n; ++j)
        {
            const size_t t = (size_t) (f * hop + j);
            const float w = window[(size_t) j];
            sum[t] += w * frame[j];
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
