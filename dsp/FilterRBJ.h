#pragma once

#include <vector>

namespace vk
{
// Interface of the RBJ-cookbook biquad filters: one channel per object, float samples in and
// out (the filters compute and keep their state in double).
// Filters are driven by one thread at a time (the audio thread while audio runs).
class FilterRBJ
{
public:
    // The filter types, the int given at construction. Types 6 to 8 are the cookbook's
    // peaking and shelving filters at 0 dB gain: they pass the signal unchanged.
    enum Type
    {
        LOW_PASS = 0,
        HIGH_PASS = 1,
        BAND_PASS_SKIRT = 2, // constant skirt gain, peak gain Q
        BAND_PASS_PEAK = 3,  // constant 0 dB peak gain
        NOTCH = 4,
        ALL_PASS = 5,
        PEAKING_EQ = 6,
        LOW_SHELF = 7,
        HIGH_SHELF = 8
    };

    virtual ~FilterRBJ() = default;

    // Setters recompute the coefficients and keep the delay elements, so they may be
    // called while audio runs.
    virtual void setCutoffFreq (float hz) = 0;
    virtual void setQFactor (float q) = 0;
    virtual void setSampleRate (float hz) = 0;

    // Clears the delay elements; coefficients stay.
    virtual void reset() = 0;

    virtual float process (float x) = 0;

    // Filters the vector in place; gives exactly the samples of process (float) called in turn.
    virtual void process (std::vector<float>* samples) = 0;
};
} // namespace vk
