#pragma once

#include <complex>
#include <vector>

// A frame processor that plugs into OverlapAdd. Both operations default to doing nothing,
// so a processor overrides only the stage it works on.
class OverlapAddProcessor
{
public:
    virtual ~OverlapAddProcessor() = default;

    // May read and change the half spectrum (N/2 + 1 bins) of the current frame in place.
    virtual void processFFT (std::vector<std::complex<float>>* /*spectrum*/) {}

    // May read and change the time-domain frame after the inverse transform, before the
    // synthesis window.
    virtual void processSamples (std::vector<float>* /*frame*/) {}
};
