#include "engine/ChannelChain.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// Members start at the most common sizes; prepare sets the real ones.
constexpr int nominalFftSize = 2048;
constexpr float nominalRate = 44100.0f;
constexpr int overlap = 4;
constexpr float gainSmoothTimeMs = 140.0f;
constexpr float lowestSplitFreq = 20.0f;

// Anything beyond +60 dBFS is damage, not audio: clamping it (and zeroing NaN and Inf) at the
// door keeps every recursive state downstream (smoothers, tracker, soft-mask history, biquads)
// finite, so one bad sample can't silence the plug-in until it is reloaded.
constexpr float inputLimit = 1000.0f;
} // namespace

ChannelChain::ChannelChain()
    : engine (nominalFftSize, overlap, true, true),
      ketra (nominalFftSize, overlap, nominalRate),
      displayEngine (nominalFftSize, overlap, true, false),
      drySplitter (2, &lowestSplitFreq, nominalRate),
      wetSplitter (2, &lowestSplitFreq, nominalRate),
      delay ((float) nominalFftSize),
      outGain (1.0f, gainSmoothTimeMs, nominalRate),
      wetGain (1.0f, gainSmoothTimeMs, nominalRate)
{
    engine.addProcessor (&ketra);
    displayEngine.addProcessor (&display);
    ketra.setEnableSum (false);
}

void ChannelChain::prepare (int fftSize, float sampleRate, int maxDelay)
{
    // Host blocks are cut into slices of at most one frame.
    engine.prepare (fftSize, overlap, fftSize);
    ketra.prepare (fftSize, overlap, sampleRate);
    displayEngine.prepare (fftSize, overlap, fftSize);
    display.prepare (fftSize / 2 + 1);
    drySplitter.setSampleRate (sampleRate);
    wetSplitter.setSampleRate (sampleRate);
    delay.reserve (maxDelay);
    outGain.setSampleRate (sampleRate);
    wetGain.setSampleRate (sampleRate);

    for (auto* v : { &in, &out, &dryBands[0], &dryBands[1], &wetBands[0], &wetBands[1] })
        v->reserve ((size_t) fftSize);
    reset();
}

void ChannelChain::reset() noexcept
{
    engine.reset();
    ketra.reset();
    displayEngine.reset();
    drySplitter.reset();
    wetSplitter.reset();
    delay.reset();
}

void ChannelChain::process (const float* input, float* output, int numSamples, const BlockSettings& settings) noexcept
{
    in.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        in[(size_t) i] = std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
    }

    engine.feed (in);
    const int fromQueue = engine.getOutSamples (&out, numSamples);
    engine.flushOutSamples (fromQueue);

    if (settings.wetBandOn)
    {
        // Both splitters share their cutoff, so they run as one pass. Below the limit the dry
        // input, delayed like the spectral path; above it the processed band with its gain.
        CrossoverSplitterNBands::splitPair (drySplitter, in, dryBands, wetSplitter, out, wetBands);
        delay.processSamples (&dryBands[0]);
        BufferMath::applyGain (wetBands[1], &wetBands[1], &wetGain);
        BufferMath::addBuffers (&out, dryBands[0], wetBands[1]);
    }

    if (settings.displayOn)
        displayEngine.feed (out);
    BufferMath::applyGain (out, &out, &outGain);

    std::copy (out.begin(), out.end(), output);
}
} // namespace vk
