// What Refined's mask sees and decides: features that don't depend on the level and that tell a
// steady partial from noise, and a network whose two kernels agree and whose bias moves every
// bin the same way.

#include "dsp/RealFft.h"
#include "separation/MaskFeatures.h"
#include "separation/MaskNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace vk;

namespace
{
constexpr int fftSize = 2048;
constexpr int hop = 512;
constexpr int numBins = fftSize / 2 + 1;
constexpr ProcessSpec spec { 44100.0, fftSize, fftSize / hop, fftSize };
constexpr double twoPi = 6.283185307179586;

// Hann-windowed frames of a partial at bin 100.3 over white noise 30 dB below it, then the
// frames' spectra and magnitudes, scaled by gain.
struct Frames
{
    std::vector<std::vector<std::complex<float>>> spectra;
    std::vector<std::vector<float>> magns;
};

Frames makeFrames (int count, float gain, float noiseLevel = 0.0316f)
{
    std::mt19937 rng (11);
    std::normal_distribution<float> gauss;
    std::vector<float> signal ((size_t) (count * hop + fftSize));
    for (size_t t = 0; t < signal.size(); ++t)
        signal[t] = (float) std::sin (twoPi * 100.3 * (double) t / fftSize) + noiseLevel * gauss (rng);

    RealFft fft;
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

float feature (const MaskFeatures& f, int index, int bin)
{
    return f.binFeatures()[index * f.stride() + bin];
}
} // namespace

TEST (MaskFeatures, DoNotDependOnTheLevel)
{
    // -1 and -21 dBFS: every feature of every frame the same, from the first frame out of silence.
    const auto loud = makeFrames (40, 1.0f), quiet = makeFrames (40, 0.1f);
    MaskFeatures a, b;
    a.prepare (spec);
    b.prepare (spec);
    float worst = 0.0f;
    for (size_t i = 0; i < loud.spectra.size(); ++i)
    {
        a.push (loud.spectra[i].data(), loud.magns[i].data(), numBins);
        b.push (quiet.spectra[i].data(), quiet.magns[i].data(), numBins);
        for (int f = 0; f < MaskFeatures::numBinFeatures; ++f)
            for (int k = 0; k < numBins; ++k)
                worst = std::max (worst, std::abs (feature (a, f, k) - feature (b, f, k)));
        for (int j = 0; j < MaskFeatures::numFrameFeatures; ++j)
            worst = std::max (worst, std::abs (a.frameFeatures()[j] - b.frameFeatures()[j]));
    }
    EXPECT_LT (worst, 2e-3f);
}

TEST (MaskFeatures, TellASteadyPartialFromNoise)
{
    const auto frames = makeFrames (30, 1.0f);
    MaskFeatures f;
    f.prepare (spec);
    for (size_t i = 0; i < frames.spectra.size(); ++i)
        f.push (frames.spectra[i].data(), frames.magns[i].data(), numBins);

    // The partial's bins: far above the floor, steady in time, their phases advancing alike.
    // Noise bins well away from it: at the floor, and far less phase evidence (the frames overlap
    // by three quarters, so even noise advances a little alike from hop to hop).
    double noiseCoherence = 0.0, noiseAgreement = 0.0, noiseAboveFloor = 0.0;
    int count = 0;
    for (int k = 300; k < 900; ++k, ++count)
    {
        noiseCoherence += feature (f, 12, k);
        noiseAgreement += feature (f, 15, k);
        noiseAboveFloor += feature (f, 2, k);
    }
    for (int k : { 100, 101 })
    {
        SCOPED_TRACE (k);
        EXPECT_GT (feature (f, 2, k), std::log (100.0f)) << "level above the frame's floor";
        EXPECT_LT (std::abs (feature (f, 0, k)), 0.05f) << "level against its median in time";
        EXPECT_GT (feature (f, 12, k), 0.95f) << "phase coherence in time";
        EXPECT_GT (feature (f, 15, k), 0.9f) << "phase agreement with neighbours";
    }
    EXPECT_LT (noiseCoherence / count, 0.6);
    EXPECT_LT (noiseAgreement / count, 0.3);
    EXPECT_LT (std::abs (noiseAboveFloor / count), 0.5);
}

TEST (MaskNetworkTest, KernelsAgreeAndTheBiasMovesEveryBin)
{
    const auto frames = makeFrames (24, 1.0f, 0.3f);
    MaskFeatures f;
    f.prepare (spec);
    MaskNetwork best, portable;
    best.prepare (spec);
    portable.prepare (spec, MaskNetwork::Kernel::portable);
    std::vector<float> a ((size_t) numBins), b ((size_t) numBins), lower ((size_t) numBins), higher ((size_t) numBins);
    float worst = 0.0f;
    for (size_t i = 0; i < frames.spectra.size(); ++i)
    {
        f.push (frames.spectra[i].data(), frames.magns[i].data(), numBins);
        best.compute (f, 0.0f, a.data());
        portable.compute (f, 0.0f, b.data());
        for (int k = 0; k < numBins; ++k)
        {
            ASSERT_TRUE (a[(size_t) k] >= 0.0f && a[(size_t) k] <= 1.0f) << k;
            worst = std::max (worst, std::abs (a[(size_t) k] - b[(size_t) k]));
        }
    }
    EXPECT_LT (worst, 1e-4f);

    best.compute (f, -1.0f, lower.data());
    best.compute (f, 1.0f, higher.data());
    for (int k = 0; k < numBins; ++k)
    {
        ASSERT_LE (lower[(size_t) k], a[(size_t) k]) << k;
        ASSERT_GE (higher[(size_t) k], a[(size_t) k]) << k;
    }
    // The partial is harmonic and the noise far from it mostly not.
    EXPECT_GT (a[100], 0.8f);
    double noise = 0.0;
    for (int k = 300; k < 900; ++k)
        noise += a[(size_t) k];
    EXPECT_LT (noise / 600.0, 0.3);
}
