#pragma once

#include "dsp/FilterRBJ.h"

#include <memory>
#include <vector>

namespace vk
{
// Splits one channel into N adjacent bands with fourth-order Linkwitz-Riley filters in a
// cascade. Each band also goes through the all-pass of every later crossover point, so the N
// bands sum to an all-pass-filtered copy of the input with a flat magnitude response.
//
// Used by one thread at a time: the audio thread while audio runs, or the preparing thread.
// Cutoffs may move while audio runs; the filter memories are never cleared.
class CrossoverSplitterNBands
{
public:
    // cutoffFreqs points to numBands - 1 ascending crossover points in Hz.
    CrossoverSplitterNBands (int numBands, const float* cutoffFreqs, float sampleRate);

    // Same settings, new filters starting from zero.
    CrossoverSplitterNBands (const CrossoverSplitterNBands& other);
    CrossoverSplitterNBands& operator= (const CrossoverSplitterNBands&) = delete;

    int getNumBands() const { return numBands; }

    // Crossover point i, or -1 when there is no such point.
    float getCutoffFreq (int i) const;

    // Moves crossover point i; other indexes are ignored.
    void setCutoffFreq (int i, float hz);

    // Copies numBands - 1 values.
    void setCutoffFreqs (const float* hz);

    // New sample rate and coefficients; the filter memories stay.
    void setSampleRate (float sampleRate);

    // Clears every filter memory, as at the start of a stream.
    void reset();

    // Writes the numBands band samples of one input sample into bands[0 ... numBands - 1].
    void split (float x, float* bands) noexcept;

    // bands points to numBands vectors; each is resized to the length of in (allocating only
    // when it grows) and receives its band. Gives exactly the samples of the per-sample form.
    void split (const std::vector<float>& in, std::vector<float>* bands) noexcept;

    // The same as a.split (inA, bandsA) followed by b.split (inB, bandsB), in one interleaved
    // pass over the four crossover filters when both are two-band splitters and the inputs
    // have the same length (a channel's dry and processed signals); otherwise it makes those
    // two calls. The results are identical either way.
    static void splitPair (CrossoverSplitterNBands& a, const std::vector<float>& inA, std::vector<float>* bandsA,
                           CrossoverSplitterNBands& b, const std::vector<float>& inB, std::vector<float>* bandsB) noexcept;

    // One band of each of several two-band splitters, each over its own input, in one pass over
    // their filters: bands[i] is 0 (below the cutoff) or 1 (above) of splitters[i], written to
    // outputs[i]. The samples are exactly those of split's band; the filters of the bands not
    // asked for don't run. A splitter of another number of bands passes its input through.
    static void splitBands (CrossoverSplitterNBands* const* splitters, const int* bands, const float* const* inputs,
                            float* const* outputs, int count, int numSamples) noexcept;

private:
    void createFilters();
    void setFiltersValues();
    int getChainCutoffIndex (int band, int filterIndex) const;

    float sampleRate;
    int numBands;
    std::vector<float> cutoffFreqs;
    std::vector<std::vector<std::unique_ptr<FilterRBJ>>> filters;
    std::vector<float> chainInputs;
    std::vector<std::vector<float>> bandBufs;
};
} // namespace vk
