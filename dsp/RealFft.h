#pragma once

#include <complex>

struct fftwf_plan_s; // fftwf_plan, without fftw3.h in this header

namespace vk
{
// Real FFT of one size on FFTW, single precision.
//
// Both transforms are planned out of place between two buffers of the object's own, aligned
// for FFTW's SIMD code: an in-place real transform takes a scratch buffer from the heap on
// every execution, an out-of-place one runs on its buffers alone, so forward() and inverse()
// never allocate, lock or throw.
//
// The caller fills one buffer, runs a transform and reads the other:
//   forward: getTimeData() (N samples) -> getSpectrumData() (N/2 + 1 bins, unscaled)
//   inverse: getSpectrumData() -> getTimeData(), divided by N, so inverse (forward (x)) = x.
// The inverse overwrites the spectrum buffer (FFTW's complex-to-real transforms use their input
// as working space) and ignores the imaginary parts of bins 0 and N/2.
class RealFft
{
public:
    // Plans nothing and allocates nothing; the transforms do nothing until prepare.
    RealFft() noexcept = default;
    ~RealFft();

    RealFft (RealFft&& other) noexcept;
    RealFft& operator= (RealFft&& other) noexcept;
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // Allocates (preparing thread): plans both transforms for size, a power of two of at least 2,
    // and zeroes both buffers. Keeps the plans when the size is unchanged. Throws
    // std::invalid_argument for any other size, std::bad_alloc if FFTW can't plan it.
    void prepare (int size);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size > 0 ? size / 2 + 1 : 0; }

    float* getTimeData() noexcept { return timeData; }
    const float* getTimeData() const noexcept { return timeData; }
    std::complex<float>* getSpectrumData() noexcept { return spectrumData; }
    const std::complex<float>* getSpectrumData() const noexcept { return spectrumData; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    void release() noexcept;

    int size = 0;
    float* timeData = nullptr;
    std::complex<float>* spectrumData = nullptr;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace vk
