#pragma once

#include <vector>

namespace vk
{
// A-weighting after IEC 61672, per frequency or per FFT bin, in dB. The tracker divides
// its spectra by this curve so that detection follows loudness rather than raw level.
namespace AWeighting
{
    // Resizes weights to numBins and fills bin i (at i * sampleRate / (2 numBins - 2) Hz).
    void computeAWeights (std::vector<float>* weights, int numBins, float sampleRate);
    float computeAWeight (int binNum, int numBins, float sampleRate);

    // The response R_A(f) as a gain.
    float computeR (float freqHz);
    // The weight of one frequency in dB, floored at -70 dB where R_A is (close to) zero.
    float computeA (float freqHz);
} // namespace AWeighting
} // namespace vk
