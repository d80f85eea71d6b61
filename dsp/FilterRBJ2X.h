#pragma once

#include "dsp/BiquadRBJ.h"
#include "dsp/FilterRBJ.h"

namespace vk
{
// Two identical RBJ biquad sections in series (fourth order). With the default quality factor
// 0.707 the low-pass and high-pass form a fourth-order Linkwitz-Riley pair.
class FilterRBJ2X final : public FilterRBJ
{
public:
    FilterRBJ2X (int type, float sampleRate, float cutoffFreq);

    // Same type, sample rate and cutoff; the quality factor returns to 0.707 and the
    // delay elements start at zero.
    FilterRBJ2X (const FilterRBJ2X& other);
    FilterRBJ2X& operator= (const FilterRBJ2X&) = delete;

    void setCutoffFreq (float hz) override;
    void setQFactor (float q) override;
    void setSampleRate (float hz) override;
    void reset() override { state.memory[0] = state.memory[1] = {}; }

    // The first section's output goes on to the second in double; only the result is rounded.
    float process (float x) override
    {
        const double y = BiquadRBJ::processSample (state.coeffs, state.memory[0], x);
        return (float) BiquadRBJ::processSample (state.coeffs, state.memory[1], y);
    }

    void process (std::vector<float>* samples) override;

    // Runs several distinct filters, each over its own block of numSamples, in one pass: two of
    // them share one register of doubles and cost little more than one (a crossover's low-pass
    // and high-pass); four (those of a channel's two splitters) run as two such pairs in one
    // loop. Every filter uses its own coefficients and memory; the samples are exactly those of
    // process (std::vector<float>*) on each filter. outputs[i] may equal inputs[i], but must
    // not overlap another filter's input or output. Allocates nothing.
    static void processMany (FilterRBJ2X* const* filters, const float* const* inputs,
                             float* const* outputs, int numFilters, int numSamples);

private:
    void processBlock (const float* in, float* out, int numSamples);

    template <int numPairs>
    static void processLanes (FilterRBJ2X* const* filters, const float* const* inputs,
                              float* const* outputs, int numLanes, int numSamples);

    void calcFilterCoeffs();

    // Both sections use the same coefficients, so they are stored once.
    struct State
    {
        BiquadRBJ::Coeffs coeffs;
        BiquadRBJ::Memory memory[2];
    };

    int type;
    float sampleRate;
    float cutoffFreq;
    float qFactor = 0.707f;
    State state;
};
} // namespace vk
