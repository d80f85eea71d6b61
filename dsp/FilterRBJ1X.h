#pragma once

#include "dsp/BiquadRBJ.h"
#include "dsp/FilterRBJ.h"

namespace vk
{
// One RBJ biquad section (second order).
class FilterRBJ1X final : public FilterRBJ
{
public:
    FilterRBJ1X (int type, float sampleRate, float cutoffFreq);

    // Same type, sample rate and cutoff; the quality factor returns to 0.707 and the
    // delay elements start at zero.
    FilterRBJ1X (const FilterRBJ1X& other);
    FilterRBJ1X& operator= (const FilterRBJ1X&) = delete;

    void setCutoffFreq (float hz) override;
    void setQFactor (float q) override;
    void setSampleRate (float hz) override;
    void reset() override { state.memory = {}; }

    float process (float x) override { return (float) BiquadRBJ::processSample (state.coeffs, state.memory, x); }
    void process (std::vector<float>* samples) override;

private:
    void calcFilterCoeffs();

    struct State
    {
        BiquadRBJ::Coeffs coeffs;
        BiquadRBJ::Memory memory;
    };

    int type;
    float sampleRate;
    float cutoffFreq;
    float qFactor = 0.707f;
    State state;
};
} // namespace vk
