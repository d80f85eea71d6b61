#include "quality/IdealRatioMask.h"

#include "quality/OfflineStft.h"

#include <complex>

namespace vk
{
MedianFilterHpss::Stems IdealRatioMask::separate (const std::vector<float>& mixture, const std::vector<float>& harmonic,
                                                  const std::vector<float>& noise, double sampleRate)
{
    const OfflineStft stft ((int) mixture.size(), sampleRate);
    const auto x = stft.analyse (mixture), h = stft.analyse (harmonic), n = stft.analyse (noise);
    OfflineStft::Spectra harmonicOut (x.size()), ketraOut (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double h2 = std::norm (h[i]), n2 = std::norm (n[i]);
        const float m = h2 + n2 > 0.0 ? (float) (h2 / (h2 + n2)) : 0.5f;
        harmonicOut[i] = m * x[i];
        ketraOut[i] = x[i] - harmonicOut[i];
    }
    return { stft.synthesise (harmonicOut), stft.synthesise (ketraOut) };
}
} // namespace vk
