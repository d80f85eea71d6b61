#include "dsp/CrossoverSplitter.h"

#include <algorithm>

namespace vk
{
CrossoverSplitter::CrossoverSplitter (float cutoffHz, float sampleRate) noexcept
    : cutoffFreq (cutoffHz),
      lowPass (FilterRBJ2X::Type::lowPass, sampleRate, cutoffHz),
      highPass (FilterRBJ2X::Type::highPass, sampleRate, cutoffHz)
{
}

void CrossoverSplitter::setCutoffFreq (float hz) noexcept
{
    cutoffFreq = hz;
    lowPass.setCutoffFreq (hz);
    highPass.setCutoffFreq (hz);
}

void CrossoverSplitter::setSampleRate (float sampleRate) noexcept
{
    lowPass.setSampleRate (sampleRate);
    highPass.setSampleRate (sampleRate);
}

void CrossoverSplitter::reset() noexcept
{
    lowPass.reset();
    highPass.reset();
}

void CrossoverSplitter::split (float x, float* low, float* high) noexcept
{
    *low = lowPass.process (x);
    *high = highPass.process (x);
}

void CrossoverSplitter::split (const float* in, float* low, float* high, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    // The low-pass and high-pass share the input: one interleaved pass.
    FilterRBJ2X* pair[2] = { &lowPass, &highPass };
    const float* inputs[2] = { in, in };
    float* outputs[2] = { low, high };
    FilterRBJ2X::processMany (pair, inputs, outputs, 2, numSamples);
}

void CrossoverSplitter::splitBands (CrossoverSplitter* const* splitters, const Band* bands,
                                    const float* const* inputs, float* const* outputs, int count,
                                    int numSamples) noexcept
{
    FilterRBJ2X* lanes[maxSplitters];
    const float* laneInputs[maxSplitters];
    float* laneOutputs[maxSplitters];
    int numLanes = 0;

    for (int i = 0; i < count; ++i)
    {
        // More than the lanes a pass takes: pass the input through rather than overrun.
        if (numLanes == maxSplitters)
        {
            std::copy_n (inputs[i], numSamples, outputs[i]);
            continue;
        }
        lanes[numLanes] = &splitters[i]->filterFor (bands[i]);
        laneInputs[numLanes] = inputs[i];
        laneOutputs[numLanes] = outputs[i];
        ++numLanes;
    }
    if (numLanes > 0 && numSamples > 0)
        FilterRBJ2X::processMany (lanes, laneInputs, laneOutputs, numLanes, numSamples);
}
} // namespace vk
