#pragma once

#include <complex>
#include <vector>

namespace vk
{
// A frame processor that plugs into OverlapAdd. Both operations default to doing nothing,
// so a processor overrides only the stage it works on. They run on the audio thread: they
// never allocate or throw.
class OverlapAddProcessor
{
public:
    virtual ~OverlapAddProcessor() = default;

    // May read and change the half spectrum (N/2 + 1 bins) of the current frame in place.
    virtual void processFFT (std::vector<std::complex<float>>* /*spectrum*/) noexcept {}

    // May read and change the time-domain frame after the inverse transform, before the
    // synthesis window.
    virtual void processSamples (std::vector<float>* /*frame*/) noexcept {}
};
} // namespace vk
