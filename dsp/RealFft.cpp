#include "dsp/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace vk
{
namespace
{
// Only FFTW's execute functions are thread-safe; its planner shares wisdom and twiddle tables
// between all plans. Every plan of ours is made and destroyed under this one lock (preparing
// threads only: the renderer prepares its engines in parallel).
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool isPowerOfTwo (int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

fftwf_complex* asFftw (std::complex<float>* bins)
{
    // std::complex<float> is laid out as float[2], as FFTW's manual allows for.
    return reinterpret_cast<fftwf_complex*> (bins);
}
} // namespace

RealFft::~RealFft()
{
    release();
}

RealFft::RealFft (RealFft&& other) noexcept
    : size (std::exchange (other.size, 0)),
      timeData (std::exchange (other.timeData, nullptr)),
      spectrumData (std::exchange (other.spectrumData, nullptr)),
      forwardPlan (std::exchange (other.forwardPlan, nullptr)),
      inversePlan (std::exchange (other.inversePlan, nullptr))
{
}

RealFft& RealFft::operator= (RealFft&& other) noexcept
{
    if (this != &other)
    {
        release();
        size = std::exchange (other.size, 0);
        timeData = std::exchange (other.timeData, nullptr);
        spectrumData = std::exchange (other.spectrumData, nullptr);
        forwardPlan = std::exchange (other.forwardPlan, nullptr);
        inversePlan = std::exchange (other.inversePlan, nullptr);
    }
    return *this;
}

void RealFft::prepare (int newSize)
{
    if (! isPowerOfTwo (newSize))
        throw std::invalid_argument ("RealFft: the size must be a power of two of at least 2");

    if (newSize != size)
    {
        release();

        const int numBins = newSize / 2 + 1;
        timeData = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) newSize));
        spectrumData = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((size_t) numBins));

        if (timeData != nullptr && spectrumData != nullptr)
        {
            // FFTW_ESTIMATE picks the algorithm by rule instead of timing candidates: planning is
            // quick, leaves the buffers alone, and gives the same plan (and results) every run.
            const std::lock_guard<std::mutex> lock (plannerMutex());
            forwardPlan = fftwf_plan_dft_r2c_1d (newSize, timeData, asFftw (spectrumData), FFTW_ESTIMATE);
            inversePlan = fftwf_plan_dft_c2r_1d (newSize, asFftw (spectrumData), timeData, FFTW_ESTIMATE);
        }

        if (forwardPlan == nullptr || inversePlan == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
        size = newSize;
    }

    std::fill (timeData, timeData + size, 0.0f);
    std::fill (spectrumData, spectrumData + getNumBins(), std::complex<float>());
}

void RealFft::forward() noexcept
{
    if (forwardPlan != nullptr)
        fftwf_execute_dft_r2c (forwardPlan, timeData, asFftw (spectrumData));
}

void RealFft::inverse() noexcept
{
    if (inversePlan == nullptr)
        return;

    fftwf_execute_dft_c2r (inversePlan, asFftw (spectrumData), timeData);

    const float scale = 1.0f / (float) size;
    for (int i = 0; i < size; ++i)
        timeData[i] *= scale;
}

void RealFft::release() noexcept
{
    if (forwardPlan != nullptr || inversePlan != nullptr)
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan (inversePlan);
    }
    fftwf_free (timeData);
    fftwf_free (spectrumData);

    forwardPlan = inversePlan = nullptr;
    timeData = nullptr;
    spectrumData = nullptr;
    size = 0;
}
} // namespace vk
