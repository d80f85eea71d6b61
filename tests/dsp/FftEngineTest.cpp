// The real FFT: that it runs on FFTW with out-of-place plans (the test executable is linked
// with --wrap for FFTW's real-transform planners and executors, so every call into FFTW passes
// through the counters below), that executing it allocates nothing, and that its layout and
// scaling are the ones the frame engine relies on.

#include "dsp/OverlapAdd.h"
#include "dsp/RealFft.h"

#include "tests/common/CountingAllocator.h"
#include "tests/common/Noise.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vk;

namespace
{
std::atomic<int> r2cPlans { 0 };
std::atomic<int> c2rPlans { 0 };
std::atomic<int> inPlacePlans { 0 };
std::atomic<int> r2cRuns { 0 };
std::atomic<int> c2rRuns { 0 };

void resetCounters()
{
    r2cPlans = 0;
    c2rPlans = 0;
    inPlacePlans = 0;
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
    if ((void*) in == (void*) out)
        ++inPlacePlans;
    return __real_fftwf_plan_dft_r2c_1d (n, in, out, flags);
}

fftwf_plan __wrap_fftwf_plan_dft_c2r_1d (int n, fftwf_complex* in, float* out, unsigned flags)
{
    ++c2rPlans;
    if ((void*) in == (void*) out)
        ++inPlacePlans;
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

// Planned by FFTW out of place, once per size: an in-place real transform would take a scratch
// buffer from the heap on every execution.
TEST (FftEngine, PlansOutOfPlaceOncePerSize)
{
    resetCounters();
    RealFft fft;
    EXPECT_EQ (r2cPlans.load() + c2rPlans.load(), 0) << "the constructor plans nothing";

    fft.prepare (2048);
    EXPECT_EQ (fft.getSize(), 2048);
    EXPECT_EQ (fft.getNumBins(), 1025);
    EXPECT_EQ (r2cPlans.load(), 1);
    EXPECT_EQ (c2rPlans.load(), 1);
    EXPECT_EQ (inPlacePlans.load(), 0);

    fft.prepare (2048);
    EXPECT_EQ (r2cPlans.load() + c2rPlans.load(), 2) << "same size, same plans";

    fft.prepare (4096);
    EXPECT_EQ (r2cPlans.load(), 2);
    EXPECT_EQ (c2rPlans.load(), 2);
    EXPECT_EQ (inPlacePlans.load(), 0);
}

// The frame engine plans its transforms with FFTW when it is prepared, and runs both once per
// frame.
TEST (FftEngine, FrameEngineTransformsWithFftw)
{
    resetCounters();
    OverlapAdd engine;
    EXPECT_EQ (r2cPlans.load() + c2rPlans.load(), 0);
    engine.prepare ({ 44100.0, 2048, 4, 512 });
    EXPECT_EQ (r2cPlans.load(), 1);
    EXPECT_EQ (c2rPlans.load(), 1);
    EXPECT_EQ (inPlacePlans.load(), 0);

    // Prepared, the engine takes the 1536 samples before the input as silence: a frame per hop.
    engine.feed (std::vector<float> (2048 + 512, 0.25f));
    EXPECT_EQ (r2cRuns.load(), 5);
    EXPECT_EQ (c2rRuns.load(), 5);
}

// Constructing allocates nothing; once prepared, transforms make no allocator call and take
// no lock, whatever the size.
TEST (FftEngine, TransformsAllocateNothing)
{
    vktest::AllocationScope construction;
    RealFft fft;
    construction.stop();
    EXPECT_EQ (construction.allocatorCalls(), 0) << construction.describe();

    for (int size : { 2, 64, 2048, 8192 })
    {
        fft.prepare (size);
        const auto x = vktest::whiteNoise (size, 3);
        std::copy (x.begin(), x.end(), fft.getTimeData());

        vktest::AllocationScope scope;
        for (int i = 0; i < 4; ++i)
        {
            fft.forward();
            fft.inverse();
        }
        scope.stop();
        EXPECT_EQ (scope.allocatorCalls(), 0) << "size " << size << ": " << scope.describe();
        EXPECT_EQ (scope.locks(), 0) << "size " << size << ": " << scope.describe();
    }
}

// Forward against a naive DFT, with the layout the frame engine relies on (N/2 + 1 bins,
// unscaled), and the inverse giving the input back (it divides by N).
TEST (FftEngine, MatchesNaiveDftAndInvertsExactly)
{
    for (int n : { 2, 4, 16, 512, 2048 })
    {
        SCOPED_TRACE (n);
        RealFft fft;
        fft.prepare (n);
        const auto x = vktest::whiteNoise (n, (unsigned) n);
        std::copy (x.begin(), x.end(), fft.getTimeData());

        fft.forward();
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * M_PI * k * i / n);
            ASSERT_NEAR (fft.getSpectrumData()[k].real(), sum.real(), 2e-4) << "bin " << k;
            ASSERT_NEAR (fft.getSpectrumData()[k].imag(), sum.imag(), 2e-4) << "bin " << k;
        }

        fft.inverse();
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (fft.getTimeData()[i], x[(size_t) i], 2e-6) << "sample " << i;
    }
}

TEST (FftEngine, RejectsSizesThatAreNotPowersOfTwo)
{
    RealFft fft;
    fft.forward(); // unprepared: does nothing
    fft.inverse();

    for (int size : { -8, 0, 1, 3, 1000 })
        EXPECT_THROW (fft.prepare (size), std::invalid_argument) << size;
    EXPECT_EQ (fft.getSize(), 0);
}

// FFTW's planner is not thread-safe; engines are prepared on several threads at once (the
// renderer's jobs), so every plan is made under one lock.
TEST (FftEngine, PreparesOnSeveralThreadsAtOnce)
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int round = 0; round < 40; ++round)
            {
                const int n = 1 << (4 + (t + round) % 9);
                RealFft fft;
                fft.prepare (n);
                const auto x = vktest::whiteNoise (n, (unsigned) (t * 100 + round));
                std::copy (x.begin(), x.end(), fft.getTimeData());
                fft.forward();
                fft.inverse();
                for (int i = 0; i < n; ++i)
                    if (std::abs (fft.getTimeData()[i] - x[(size_t) i]) > 1e-5f)
                    {
                        ++failures;
                        break;
                    }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (failures.load(), 0);
}
