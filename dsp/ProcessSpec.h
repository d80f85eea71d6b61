#pragma once

#include <algorithm>

namespace vk
{
// What every stateful class of the signal path is prepared for. prepare (const ProcessSpec&)
// may allocate; after it, reset() only clears and the processing calls allocate nothing.
struct ProcessSpec
{
    double sampleRate = 0.0;
    int frameSize = 0; // samples of one analysis frame (the FFT size)
    int overlap = 1;   // frames per frame length
    int maxBlock = 0;  // most samples one processing call takes

    int numBins() const noexcept { return std::max (0, frameSize / 2 + 1); }
    int hop() const noexcept { return frameSize / std::max (1, overlap); }
};
} // namespace vk
