#include "quality/HarmonicPercussiveResidual.h"

#include "quality/MedianFilter.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
int nearestOdd (double x)
{
    return std::max (1, 2 * (int) std::lround ((x - 1.0) / 2.0) + 1);
}

// Guards the ratios against silent bins, far below any magnitude a signal here has.
constexpr float epsilon = 1e-12f;
} // namespace

HarmonicPercussiveResidual::HarmonicPercussiveResidual (const std::vector<float>& input, double sampleRate)
    : stft ((int) input.size(), sampleRate), spectra (stft.analyse (input))
{
    const int frames = stft.frames(), bins = stft.bins();
    const int n = 2 * (bins - 1);
    const int hop = n / 4;
    timeFrames = nearestOdd (timeSpanSeconds * sampleRate / hop);
    frequencyBins = nearestOdd (frequencySpanHz * n / sampleRate);

    std::vector<float> magnitude (spectra.size());
    for (size_t i = 0; i < spectra.size(); ++i)
        magnitude[i] = std::abs (spectra[i]);
    harmonicEnhanced = MedianFilter::alongTime (magnitude, frames, bins, timeFrames);
    percussiveEnhanced = MedianFilter::alongFrequency (magnitude, frames, bins, frequencyBins);
}

HarmonicPercussiveResidual::Part HarmonicPercussiveResidual::partOf (size_t i, float beta) const
{
    // The paper's ratios, multiplied out so that no division is needed.
    const float h = harmonicEnhanced[i], p = percussiveEnhanced[i];
    if (h > beta * (p + epsilon))
        return Part::harmonic;
    if (p >= beta * (h + epsilon))
        return Part::percussive;
    return Part::residual;
}

MedianFilterHpss::Stems HarmonicPercussiveResidual::separate (float beta) const
{
    OfflineStft::Spectra harmonic (spectra.size()), ketra (spectra.size());
    for (size_t i = 0; i < spectra.size(); ++i)
        (partOf (i, beta) == Part::harmonic ? harmonic : ketra)[i] = spectra[i];
    return { stft.synthesise (harmonic), stft.synthesise (ketra) };
}

HarmonicPercussiveResidual::Parts HarmonicPercussiveResidual::parts (float beta) const
{
    OfflineStft::Spectra split[3];
    for (auto& s : split)
        s.assign (spectra.size(), {});
    for (size_t i = 0; i < spectra.size(); ++i)
        split[(int) partOf (i, beta)][i] = spectra[i];
    return { stft.synthesise (split[0]), stft.synthesise (split[1]), stft.synthesise (split[2]) };
}
} // namespace vk
