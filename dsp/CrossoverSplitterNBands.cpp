#include "dsp/CrossoverSplitterNBands.h"

#include <algorithm>

#include "dsp/FilterRBJ2X.h"
#include "dsp/FilterTransparentRBJ2X.h"

namespace vk
{
CrossoverSplitterNBands::CrossoverSplitterNBands (int n, const float* cutoffs, float sr)
    : sampleRate (sr), numBands (n > 0 ? n : 0)
{
    if (numBands >= 2)
    {
        cutoffFreqs.assign ((size_t) numBands - 1, 0.0f);
        if (cutoffs != nullptr)
            cutoffFreqs.assign (cutoffs, cutoffs + numBands - 1);
        createFilters();
    }

    chainInputs.assign ((size_t) numBands, 0.0f);
    bandBufs.resize (numBands >= 2 ? (size_t) numBands - 1 : 0);
}

CrossoverSplitterNBands::CrossoverSplitterNBands (const CrossoverSplitterNBands& other)
    : CrossoverSplitterNBands (other.numBands, other.cutoffFreqs.data(), other.sampleRate)
{
}

float CrossoverSplitterNBands::getCutoffFreq (int i) const
{
    if (i < 0 || i >= numBands - 1)
        return -1.0f;
    return cutoffFreqs[(size_t) i];
}

void CrossoverSplitterNBands::setCutoffFreq (int i, float hz)
{
    if (i < 0 || i >= numBands - 1)
        return;

    cutoffFreqs[(size_t) i] = hz;
    setFiltersValues();
}

void CrossoverSplitterNBands::setCutoffFreqs (const float* hz)
{
    if (hz == nullptr || numBands < 2)
        return;

    cutoffFreqs.assign (hz, hz + numBands - 1);
    setFiltersValues();
}

void CrossoverSplitterNBands::reset()
{
    for (auto& chain : filters)
        for (auto& f : chain)
            f->reset();
}

void CrossoverSplitterNBands::setSampleRate (float sr)
{
    sampleRate = sr;
    setFiltersValues();
}

void CrossoverSplitterNBands::split (float x, float* bands) noexcept
{
    if (bands == nullptr)
        return;

    for (int j = 0; j < (int) filters.size(); ++j)
    {
        const auto& chain = filters[(size_t) j];
        for (size_t k = 0; k < chain.size(); ++k)
        {
            if (k > 0)
                bands[j] = chain[k]->process (bands[j]);
            else if (j == 0)
            {
                chainInputs[0] = x;
                bands[0] = chain[0]->process (x);
            }
            else
            {
                bands[j] = chain[0]->process (chainInputs[(size_t) j - 1]);
                chainInputs[(size_t) j] = bands[j];
            }
        }
    }
}

void CrossoverSplitterNBands::split (const std::vector<float>& in, std::vector<float>* bands) noexcept
{
    if (bands == nullptr)
        return;

    for (int j = 0; j < numBands; ++j)
        bands[j].resize (in.size());

    if (numBands < 2 || in.empty())
        return;

    if (numBands == 2)
    {
        // The low-pass and high-pass share the input: one interleaved pass.
        FilterRBJ2X* pair[2] = { static_cast<FilterRBJ2X*> (filters[0][0].get()),
                                 static_cast<FilterRBJ2X*> (filters[1][0].get()) };
        const float* inputs[2] = { in.data(), in.data() };
        float* outputs[2] = { bands[0].data(), bands[1].data() };
        FilterRBJ2X::processMany (pair, inputs, outputs, 2, (int) in.size());
        return;
    }

    // bandBufs[0] holds the input, bandBufs[j] the output of band j's high-pass; assign keeps
    // their capacity, so only a longer block than before allocates.
    bandBufs[0].assign (in.begin(), in.end());

    for (int j = 0; j < numBands; ++j)
    {
        std::vector<float>& band = bands[j];
        const auto& chain = filters[(size_t) j];

        band.assign (bandBufs[(size_t) (j == 0 ? 0 : j - 1)].begin(),
                     bandBufs[(size_t) (j == 0 ? 0 : j - 1)].end());
        chain[0]->process (&band);

        if (j > 0 && j < numBands - 1)
            bandBufs[(size_t) j].assign (band.begin(), band.end());

        for (size_t k = 1; k < chain.size(); ++k)
            chain[k]->process (&band);
    }
}

void CrossoverSplitterNBands::splitPair (CrossoverSplitterNBands& a, const std::vector<float>& inA, std::vector<float>* bandsA,
                                         CrossoverSplitterNBands& b, const std::vector<float>& inB, std::vector<float>* bandsB) noexcept
{
    if (&a == &b || a.numBands != 2 || b.numBands != 2 || inA.size() != inB.size()
        || bandsA == nullptr || bandsB == nullptr)
    {
        a.split (inA, bandsA);
        b.split (inB, bandsB);
        return;
    }

    for (int j = 0; j < 2; ++j)
    {
        bandsA[j].resize (inA.size());
        bandsB[j].resize (inB.size());
    }

    if (inA.empty())
        return;

    FilterRBJ2X* lanes[4] = { static_cast<FilterRBJ2X*> (a.filters[0][0].get()),
                              static_cast<FilterRBJ2X*> (a.filters[1][0].get()),
                              static_cast<FilterRBJ2X*> (b.filters[0][0].get()),
                              static_cast<FilterRBJ2X*> (b.filters[1][0].get()) };
    const float* inputs[4] = { inA.data(), inA.data(), inB.data(), inB.data() };
    float* outputs[4] = { bandsA[0].data(), bandsA[1].data(), bandsB[0].data(), bandsB[1].data() };
    FilterRBJ2X::processMany (lanes, inputs, outputs, 4, (int) inA.size());
}

void CrossoverSplitterNBands::splitBands (CrossoverSplitterNBands* const* splitters, const int* bands,
                                          const float* const* inputs, float* const* outputs, int count,
                                          int numSamples) noexcept
{
    constexpr int maxLanes = 8;
    FilterRBJ2X* lanes[maxLanes];
    const float* laneInputs[maxLanes];
    float* laneOutputs[maxLanes];
    int numLanes = 0;

    for (int i = 0; i < count; ++i)
    {
        auto& s = *splitters[i];
        if (s.numBands != 2 || numLanes == maxLanes || bands[i] < 0 || bands[i] > 1)
        {
            std::copy_n (inputs[i], numSamples, outputs[i]);
            continue;
        }
        // A two-band splitter's bands are one filter each: the low-pass and the high-pass.
        lanes[numLanes] = static_cast<FilterRBJ2X*> (s.filters[(size_t) bands[i]][0].get());
        laneInputs[numLanes] = inputs[i];
        laneOutputs[numLanes] = outputs[i];
        ++numLanes;
    }
    if (numLanes > 0 && numSamples > 0)
        FilterRBJ2X::processMany (lanes, laneInputs, laneOutputs, numLanes, numSamples);
}

// Band 0: low-pass at c0, then all-passes at c1 ... c(N-2).
// Band j: high-pass at c(j-1), low-pass at cj, then all-passes at c(j+1) ... c(N-2).
// Band N-1: high-pass at c(N-2).
void CrossoverSplitterNBands::createFilters()
{
    filters.clear();
    filters.resize ((size_t) numBands);

    for (int j = 0; j < numBands; ++j)
    {
        auto& chain = filters[(size_t) j];
        const int numFilters = j == 0 ? numBands - 1 : numBands - j;

        for (int k = 0; k < numFilters; ++k)
        {
            const float cutoff = cutoffFreqs[(size_t) getChainCutoffIndex (j, k)];

            if (j > 0 && k == 0)
                chain.push_back (std::make_unique<FilterRBJ2X> (FilterRBJ::HIGH_PASS, sampleRate, cutoff));
            else if ((j == 0 && k == 0) || (j > 0 && k == 1))
                chain.push_back (std::make_unique<FilterRBJ2X> (FilterRBJ::LOW_PASS, sampleRate, cutoff));
            else
                chain.push_back (std::make_unique<FilterTransparentRBJ2X> (sampleRate, cutoff));
        }
    }
}

void CrossoverSplitterNBands::setFiltersValues()
{
    for (size_t j = 0; j < filters.size(); ++j)
    {
        for (size_t k = 0; k < filters[j].size(); ++k)
        {
            FilterRBJ& f = *filters[j][k];
            f.setCutoffFreq (cutoffFreqs[(size_t) getChainCutoffIndex ((int) j, (int) k)]);
            f.setSampleRate (sampleRate);
        }
    }
}

// Filter k of band 0 works at point k; filter k of band j > 0 at point j - 1 + k.
int CrossoverSplitterNBands::getChainCutoffIndex (int band, int filterIndex) const
{
    return band == 0 ? filterIndex : band - 1 + filterIndex;
}
} // namespace vk
