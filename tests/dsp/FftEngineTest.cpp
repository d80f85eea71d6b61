// Shows that juce::dsp::FFT runs on FFTW here and not on JUCE's much slower fallback engine:
// the test executable is linked with --wrap for FFTW's real-transform planners and executors,
// so every call that JUCE makes into FFTW passes through the counters below.

#include "dsp/OverlapAdd.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <random>

using namespace vk;

namespace
{
std::atomic<int> r2cPlans { 0 };
std::atomic<int> c2rPlans { 0 };
std::atomic<int> r2cRuns { 0 };
std::atomic<int> c2rRuns { 0 };

void resetCounters()
{
    r2cPlans = 0;
    c2rPlans = 0;
    r2cRuns = 0;
    c2rRuns = 0;
}
} // namespace

extern "C"
{
fftwf_plan __real_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags);
fftwf_plan __real_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags);
void __real_fftwf_execute_dft_r2c (const fftwf_plan plan, float* in, fftwf_complex* out);
void __real_fftwf_execute_dft_c2r (const fftwf_plan plan, fftwf_complex* in, float* out);

fftwf_plan __wrap_fftwf_plan_dft_r2c_1d (int n, float* in, fftwf_complex* out, unsigned flags)
{
    ++r2cPlans;
    return __real_fftwf_plan_dft_r2c_1d (n, in, out, flags);
}

fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
{
    ++c2rPlans;
    return __real_fftwf_plan_dft_c2r_1d (n, in, out, flags);
}

void __wrap_fftwf_execute_dft_r2c (const fftwf_plan plan, float* in, fftwf_complex* out)
{
    ++r2cRuns;
    __real_fftwf_execute_dft_r2c (plan, in, out);
}

void __wrap_fftwf_execute_dft_c2r (const fftwf_plan plan, fftwf_complex* in, float* out)
{
    ++c2rRuns;
    __real_fftwf_execute_dft_c2r (plan, in, out);
}
}

TEST (FftEngine, JuceFftIsPlannedByFftw)
{
    resetCounters();
    juce::dsp::FFT fft (11);
    EXPECT_EQ (fft.getSize(), 2048);
    EXPECT_EQ (r2cPlans.load(), 1);
    EXPECT_EQ (c2rPlans.load(), 1);
}

// The frame engine's forward and inverse transforms both run through FFTW, once per frame.
TEST (FftEngine, FrameEngineTransformsWithFftw)
{
    resetCounters();
    OverlapAdd engine (2048, 4, true, true);
    EXPECT_GE (r2cPlans.load(), 1);
    EXPECT_GE (c2rPlans.load(), 1);

    engine.feed (std::vector<float> (2048 + 512, 0.25f));
    EXPECT_EQ (r2cRuns.load(), 2);
    EXPECT_EQ (c2rRuns.load(), 2);
}

// Forward and inverse transforms against a naive DFT, with the layout the engine relies on:
// N/2 + 1 interleaved bins, and an inverse that scales by 1/N.
TEST (FftEngine, RealTransformsMatchNaiveDft)
{
    constexpr int order = 9;
    constexpr int n = 1 << order;
    juce::dsp::FFT fft (order);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (n), buffer (2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
        buffer[(size_t) i] = x[(size_t) i] = dist (rng);

    fft.performRealOnlyForwardTransform (buffer.data(), true);

    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * k * i / n);
        ASSERT_NEAR (buffer[(size_t) (2 * k)], sum.real(), 1e-3) << "bin " << k;
        ASSERT_NEAR (buffer[(size_t) (2 * k + 1)], sum.imag(), 1e-3) << "bin " << k;
    }

    fft.performRealOnlyInverseTransform (buffer.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (buffer[(size_t) i], x[(size_t) i], 1e-5) << "sample " << i;
}
