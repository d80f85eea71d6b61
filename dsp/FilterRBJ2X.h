#pragma once

#include "dsp/BiquadRBJ.h"
#include "dsp/Span.h"

#include <vector>

namespace vk
{
// Two identical RBJ biquad sections in series (fourth order). With the default quality factor
// 0.707 the low-pass and high-pass form a fourth-order Linkwitz-Riley pair. Float samples in
// and out, state in double; one channel per object, driven by one thread at a time.
class FilterRBJ2X final
{
public:
    using Type = BiquadRBJ::Type;

    FilterRBJ2X (Type type, float sampleRate, float cutoffFreq);

    // Same type, sample rate and cutoff; the quality factor returns to 0.707 and the
    // delay elements start at zero.
    FilterRBJ2X (const FilterRBJ2X& other);
    FilterRBJ2X& operator= (const FilterRBJ2X&) = delete;

    // Setters recompute the coefficients and keep the delay elements, so they may be called
    // while audio runs.
    void setCutoffFreq (float hz);
    void setQFactor (float q);
    void setSampleRate (float hz);

    // Clears the delay elements; coefficients stay.
    void reset() noexcept { state.memory[0] = state.memory[1] = {}; }

    // The first section's output goes on to the second in double; only the result is rounded.
    float process (float x) noexcept
    {
        const double y = BiquadRBJ::processSample (state.coeffs, state.memory[0], x);
        return (float) BiquadRBJ::processSample (state.coeffs, state.memory[1], y);
    }

    // Filters the samples in place; gives exactly the samples of process (float) called in turn.
    void process (Span<float> samples) noexcept;

    // Runs several distinct filters, each over its own block of numSamples, in one pass: two of
    // them share one register of doubles and cost little more than one (a crossover's low-pass
    // and high-pass); four (those of a channel's two splitters) run as two such pairs in one
    // loop. Every filter uses its own coefficients and memory; the samples are exactly those of
    // process (Span<float>) on each filter. outputs[i] may equal inputs[i], but must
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

    Type type;
    float sampleRate;
    float cutoffFreq;
    float qFactor = 0.707f;
    State state;
};
} // namespace vk
