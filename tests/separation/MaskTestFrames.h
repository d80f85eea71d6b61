#pragma once

// Frames of a partial over noise, shared by the tests of Refined's mask features and network.

#include "dsp/ProcessSpec.h"
#include "dsp/RealFft.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace vktest
{
constexpr int fftSize = 2048;
constexpr int hop = 512;
constexpr int numBins = fftSize / 2 + 1;
constexpr vk::ProcessSpec spec { 44100.0, fftSize, fftSize / hop, fftSize };
constexpr double twoPi = 6.283185307179586;

// Hann-windowed frames of a partial at bin 100.3 over white noise 30 dB below it, then the
// frames' spectra and magnitudes, scaled by gain.
struct Frames
{
    std::vector<std::vector<std::complex<float>>> spectra;
    std::vector<std::vector<float>> magns;
};

inline Frames makeFrames (int count, float gain, float noiseLevel = 0.0316f)
{
    std::mt19937 rng (11);
    std::normal_distribution<float> gauss;
    std::vector<float> signal ((size_t) (count * hop + fftSize));
    for (size_t t = 0; t < signal.size(); ++t)
        signal[t] = (float) std::sin (twoPi * 100.3 * (double) t / fftSize) + noiseLevel * gauss (rng);

    vk::RealFft fft;
    fft.prepare (fftSize);
    Frames f;
    for (int i = 0; i < count; ++i)
    {
        for (int t = 0; t < fftSize; ++t)
            fft.getTimeData()[t] = gain * signal[(size_t) (i * hop + t)] * (float) (0.5 - 0.5 * std::cos (twoPi * t / fftSize));
        fft.forward();
        std::vector<std::complex<float>> spectrum (fft.getSpectrumData(), fft.getSpectrumData() + numBins);
        std::vector<float> magns ((size_t) numBins);
        for (int k = 0; k < numBins; ++k)
            magns[(size_t) k] = std::abs (spectrum[(size_t) k]);
        f.spectra.push_back (std::move (spectrum));
        f.magns.push_back (std::move (magns));
    }
    return f;
}
} // namespace vktest
