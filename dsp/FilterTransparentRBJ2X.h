#pragma once

#include "dsp/FilterRBJ.h"
#include "dsp/FilterRBJ1X.h"

namespace vk
{
// A second-order all-pass: the phase shift of a fourth-order Linkwitz-Riley crossover point
// without any change of level. A FilterRBJ2X low-pass plus high-pass at the same cutoff sums
// to this filter, so it lines a band up with bands that went through that crossover.
class FilterTransparentRBJ2X final : public FilterRBJ
{
public:
    FilterTransparentRBJ2X (float sampleRate, float cutoffFreq);

    // Same sample rate and cutoff, quality factor 0.707, delay elements at zero.
    FilterTransparentRBJ2X (const FilterTransparentRBJ2X& other);
    FilterTransparentRBJ2X& operator= (const FilterTransparentRBJ2X&) = delete;

    void setCutoffFreq (float hz) override;
    void setQFactor (float q) override;
    void setSampleRate (float hz) override;

    float process (float x) override { return filter.process (x); }
    void process (std::vector<float>* samples) override { filter.process (samples); }
    void reset() override { filter.reset(); }

private:
    float sampleRate;
    float cutoffFreq;
    FilterRBJ1X filter;
};
} // namespace vk
