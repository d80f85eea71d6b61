#pragma once

#include <vector>

namespace vk
{
// The mel formulas, and a plain linear-interpolation resampling between a linear spectrum
// and equal mel steps.
class MelScale
{
public:
    MelScale() = default;

    static float hzToMel (float freq);
    static float melToHz (float mel);

    // Resamples a linear spectrum (0 … sampleRate/2) onto as many equal mel steps.
    void hzToMel (std::vector<float>* output, const std::vector<float>& input, float sampleRate);
    // The reverse: equal mel steps back onto equal frequency steps.
    void melToHz (std::vector<float>* output, const std::vector<float>& input, float sampleRate);
};
} // namespace vk
