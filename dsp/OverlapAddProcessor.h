#pragma once

#include <complex>
#include <vector>

namespace vk
{
// A frame processor that plugs into OverlapAdd. It runs on the audio thread: it never
// allocates or throws.
class OverlapAddProcessor
{
public:
    virtual ~OverlapAddProcessor() = default;

    // May read and change the half spectrum (N/2 + 1 bins) of the current frame in place.
    virtual void processFFT (std::vector<std::complex<float>>* /*spectrum*/) noexcept {}
};
} // namespace vk
