#pragma once

#include "dsp/OverlapAddProcessor.h"

#include <vector>

// Keeps the magnitude spectrum of the last frame, for display.
class BufProcessor : public OverlapAddProcessor
{
public:
    void processFFT (std::vector<std::complex<float>>* spectrum) override;

    // Copies the last magnitudes (N/2 + 1 values; empty before the first frame).
    void getMagnsBuffer (std::vector<float>* out) const;

private:
    std::vector<float> magns;
};
