#pragma once

#include "dsp/OverlapAddProcessor.h"

#include <vector>

namespace vk
{
// Keeps the magnitude spectrum of the last frame, for display.
class BufProcessor : public OverlapAddProcessor
{
public:
    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override;

    // Allocates room for frames of numBins bins.
    void prepare (int numBins) { magns.reserve ((size_t) numBins); }

    // Copies the last magnitudes (N/2 + 1 values; empty before the first frame).
    void getMagnsBuffer (std::vector<float>* out) const;
    const std::vector<float>& getMagns() const { return magns; }

private:
    std::vector<float> magns;
};
} // namespace vk
