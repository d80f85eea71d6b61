// Cost of one partial-tracker frame, and of the whole separation frame
// (KetraProcessor::processFFT), at N = 2048 and 44.1 kHz, next to one forward plus inverse
// real FFT of the same size, the yardstick for their budgets.
//
//   vk_bench_tracker --benchmark_min_time=2 --benchmark_repetitions=5
//
// On a shared, loaded machine compare the medians, and the frame's ratio to the FFT pair
// measured in the same run rather than absolute times.

#include "dsp/RealFft.h"
#include "separation/KetraProcessor.h"
#include "separation/tracker/PartialTracker.h"
#include "separation/tracker/TrackerTestSupport.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

using namespace vk;

namespace
{
constexpr float sampleRate = 44100.0f;
constexpr int fftSize = 2048;
constexpr int numFrames = 64; // cycled, so that association sees moving material

struct Spectra
{
    std::vector<std::vector<float>> magns, phases;
};

Spectra makeSpectra (const std::vector<vktest::Tone>& tones, double noise, uint32_t seed)
{
    vktest::FrameSynth synth (fftSize, 4);
    const int hop = synth.getHop();
    const auto signal = vktest::renderSignal (tones, noise, seed, fftSize + numFrames * hop, sampleRate);
    Spectra s;
    s.magns.resize (numFrames);
    s.phases.resize (numFrames);
    for (int f = 0; f < numFrames; ++f)
        synth.analyse (signal.data() + f * hop, &s.magns[(size_t) f], &s.phases[(size_t) f]);
    return s;
}

void runTracker (benchmark::State& state, const Spectra& spectra, float threshold)
{
    PartialTracker tracker;
    tracker.prepare ({ sampleRate, fftSize, 4, fftSize });
    tracker.setThreshold (threshold);
    std::vector<float> noise, harmo;

    // Warm up: filter banks built, histories full.
    for (int f = 0; f < 8; ++f)
        vktest::runFrame (tracker, spectra.magns[(size_t) f], &noise, &harmo);

    size_t f = 0;
    for (auto _ : state)
    {
        vktest::runFrame (tracker, spectra.magns[f], &noise, &harmo);
        benchmark::DoNotOptimize (noise.data());
        benchmark::DoNotOptimize (harmo.data());
        f = (f + 1) % spectra.magns.size();
    }
}

const Spectra& tonesOverNoise()
{
    static const Spectra spectra = makeSpectra ({ { 110.0, 0.2, 5.0, 0.01 }, { 220.0, 0.15, 5.0, 0.01 },
                                                  { 330.0, 0.1, 5.0, 0.01 },  { 440.0, 0.08, 5.0, 0.01 },
                                                  { 880.0, 0.05, 4.0, 0.02 }, { 1320.0, 0.04 },
                                                  { 2640.0, 0.02, 6.0, 0.01 }, { 5000.0, 0.01 } },
                                                0.003, 42);
    return spectra;
}

const Spectra& whiteNoise()
{
    static const Spectra spectra = makeSpectra ({}, 0.5, 43);
    return spectra;
}

void BM_TrackerFrame_TonesOverNoise (benchmark::State& state)
{
    runTracker (state, tonesOverNoise(), -100.0f);
}

void BM_TrackerFrame_WhiteNoise (benchmark::State& state)
{
    runTracker (state, whiteNoise(), -120.0f);
}

// The share of the frame spent in the mapping onto the mel axis and back (phase
// unwrapping, filter banks, dB conversions), for comparison with the whole frame.
void BM_TrackerMappingOnly_TonesOverNoise (benchmark::State& state)
{
    static const Spectra spectra = makeSpectra ({ { 440.0, 0.1 } }, 0.003, 42);
    PartialTracker tracker;
    tracker.prepare ({ sampleRate, fftSize, 4, fftSize });
    std::vector<float> env ((size_t) fftSize / 2 + 1, 0.5f), out;

    size_t f = 0;
    for (auto _ : state)
    {
        tracker.setData (spectra.magns[f]);
        for (int k = 0; k < 2; ++k)
        {
            out = env;
            tracker.denormData (&out);
        }
        benchmark::DoNotOptimize (out.data());
        f = (f + 1) % spectra.magns.size();
    }
}

// The whole separation frame as the plug-in runs it (mix 0, no display sum): tracker, mask
// and split. Each iteration first copies the frame's spectrum in (8 KB, a small share).
void runKetraFrame (benchmark::State& state, const Spectra& spectra, float threshold, bool softMasks)
{
    std::vector<std::vector<std::complex<float>>> frames (spectra.magns.size());
    for (size_t f = 0; f < frames.size(); ++f)
        for (size_t k = 0; k < spectra.magns[f].size(); ++k)
            frames[f].push_back (std::polar (spectra.magns[f][k], spectra.phases[f][k]));

    KetraProcessor ketra;

    ketra.prepare ({ sampleRate, fftSize, 4, fftSize });
    ketra.setThreshold (threshold);
    ketra.setMix (0.0f);
    ketra.setUseSoftMasks (softMasks);
    std::vector<std::complex<float>> spectrum;

    for (size_t f = 0; f < 16; ++f) // warm-up: histories full
    {
        spectrum = frames[f];
        ketra.processFFT (&spectrum);
    }

    size_t f = 0;
    for (auto _ : state)
    {
        spectrum = frames[f];
        ketra.processFFT (&spectrum);
        benchmark::DoNotOptimize (spectrum.data());
        f = (f + 1) % frames.size();
    }
}

void BM_KetraFrame_Default (benchmark::State& state)
{
    runKetraFrame (state, tonesOverNoise(), -100.0f, false);
}

void BM_KetraFrame_WhiteNoise120 (benchmark::State& state)
{
    runKetraFrame (state, whiteNoise(), -120.0f, false);
}

void BM_KetraFrame_SoftMasks (benchmark::State& state)
{
    runKetraFrame (state, tonesOverNoise(), -100.0f, true);
}

void BM_FftForwardInverse (benchmark::State& state)
{
    RealFft fft;
    fft.prepare (fftSize);
    vktest::Noise noise (44);
    for (int i = 0; i < fftSize; ++i)
        fft.getTimeData()[i] = noise.next();

    for (auto _ : state)
    {
        fft.forward();
        fft.inverse();
        benchmark::DoNotOptimize (fft.getTimeData());
    }
}
} // namespace

BENCHMARK (BM_FftForwardInverse);
BENCHMARK (BM_TrackerFrame_TonesOverNoise);
BENCHMARK (BM_TrackerFrame_WhiteNoise);
BENCHMARK (BM_TrackerMappingOnly_TonesOverNoise);
BENCHMARK (BM_KetraFrame_Default);
BENCHMARK (BM_KetraFrame_WhiteNoise120);
BENCHMARK (BM_KetraFrame_SoftMasks);
