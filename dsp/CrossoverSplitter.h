#pragma once

#include "dsp/FilterRBJ2X.h"

namespace vk
{
// Splits one channel into two bands with a fourth-order Linkwitz-Riley pair: a low-pass and a
// high-pass at the same cutoff. The bands sum to a second-order all-pass copy of the input,
// flat in magnitude.
//
// Holds its two filters by value and allocates nothing. Used by one thread at a time (the
// audio thread while audio runs); the cutoff may move while audio runs, and the filter
// memories then stay.
class CrossoverSplitter
{
public:
    enum class Band
    {
        low,
        high
    };

    CrossoverSplitter (float cutoffHz, float sampleRate) noexcept;

    float getCutoffFreq() const noexcept { return cutoffFreq; }
    void setCutoffFreq (float hz) noexcept;

    // New coefficients for the rate; the filter memories stay.
    void setSampleRate (float sampleRate) noexcept;

    // Clears both filter memories, as at the start of a stream.
    void reset() noexcept;

    // One input sample into its two band samples.
    void split (float x, float* low, float* high) noexcept;

    // numSamples of in into low and high (which may not overlap in); the same samples as the
    // per-sample form, in one interleaved pass over both filters.
    void split (const float* in, float* low, float* high, int numSamples) noexcept;

    // One band of each of several splitters, each over its own input, in one pass over their
    // filters (at most eight): bands[i] of splitters[i] from inputs[i] into outputs[i]. The
    // samples are exactly those of split's band; the filters of the bands not asked for don't run.
    static constexpr int maxSplitters = 8;
    static void splitBands (CrossoverSplitter* const* splitters, const Band* bands, const float* const* inputs,
                            float* const* outputs, int count, int numSamples) noexcept;

private:
    FilterRBJ2X& filterFor (Band band) noexcept { return band == Band::low ? lowPass : highPass; }

    float cutoffFreq;
    FilterRBJ2X lowPass;
    FilterRBJ2X highPass;
};
} // namespace vk
