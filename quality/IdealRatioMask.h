#pragma once

#include "quality/MedianFilterHpss.h"

#include <vector>

namespace vk
{
// The ceiling for any separation by per-bin gains on the plug-in's STFT: it knows the parts.
// harmonic = |H|^2 / (|H|^2 + |N|^2) X, ketra = X - harmonic, with H, N and X the spectra of
// the harmonic part, the noise part and the mixture. Shown next to the methods, never compared.
namespace IdealRatioMask
{
MedianFilterHpss::Stems separate (const std::vector<float>& mixture, const std::vector<float>& harmonic,
                                  const std::vector<float>& noise, double sampleRate);
} // namespace IdealRatioMask
} // namespace vk
