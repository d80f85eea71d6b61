#include "engine/VornKetraEngine.h"

#include "dsp/Decibels.h"
#include "dsp/SpectrumMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
constexpr float lowestSplitFreq = 20.0f;
// 140 / 256 ms at the audio rate, stepped once per block.
constexpr float wetFreqSmoothTimeMs = 140.0f / 256.0f;
} // namespace

VornKetraEngine::VornKetraEngine()
    : wetFreqSmoother (lowestSplitFreq, wetFreqSmoothTimeMs, 44100.0f)
{
}

int VornKetraEngine::fftSizeFor (double rate)
{
    return SpectrumMath::nearestPowerOfTwo ((int) (rate / 23.0));
}

void VornKetraEngine::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels)
{
    sampleRate = newSampleRate;
    fftSize = fftSizeFor (sampleRate);
    numChannels = std::clamp (newNumChannels, 0, maxChannels);
    const auto rate = (float) sampleRate;

    // The longest delay the dry band can need: the frame engine's plus Refined's look-ahead
    // (four hops) and the soft masks' (three), with room to spare.
    const int maxDelay = 3 * fftSize;
    for (int c = 0; c < numChannels; ++c)
        chains[(size_t) c].prepare (fftSize, rate, maxDelay);

    wetFreqSmoother.setSampleRate (rate);
    displayKetra.reserve ((size_t) (fftSize / 2 + 1));
    displayHarmo.reserve ((size_t) (fftSize / 2 + 1));
    reset();
}

void VornKetraEngine::reset() noexcept
{
    const float outGain = Decibels::DBToAmp (parameters.outGain);
    const float wetGain = Decibels::DBToAmp (parameters.wetGain);
    wetFreqSmoother.setCurrentAndTargetValue (parameters.wetFreq);
    setSplitFreq (parameters.wetFreq);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& chain = chains[(size_t) c];
        chain.reset();
        chain.outGain.setCurrentAndTargetValue (outGain);
        chain.wetGain.setCurrentAndTargetValue (wetGain);
    }

    useSoftMasks = parameters.smartResynth;
    separationMode = parameters.separationMode;
    applyParameters();
    const int latency = getLatencySamples();
    for (int c = 0; c < numChannels; ++c)
        chains[(size_t) c].delay.setDelay ((float) latency);
    displayWasOn = false;
}

void VornKetraEngine::setParameters (const EngineParameters& newParameters) noexcept
{
    parameters = newParameters;
    applyParameters();

    if (parameters.smartResynth != useSoftMasks || parameters.separationMode != separationMode)
    {
        useSoftMasks = parameters.smartResynth;
        separationMode = parameters.separationMode;
        // The dry band follows the spectral path's new delay at once; the line repeats or
        // skips a few samples once and lines up again.
        const int latency = getLatencySamples();
        for (int c = 0; c < numChannels; ++c)
            chains[(size_t) c].delay.setDelay ((float) latency);
    }
}

void VornKetraEngine::applyParameters() noexcept
{
    const auto mix = (float) (-((double) parameters.harmoKetraMix * 0.01));
    for (int c = 0; c < numChannels; ++c)
    {
        auto& ketra = chains[(size_t) c].ketra;
        ketra.setThreshold (parameters.threshold);
        ketra.setMix (mix);
        ketra.setUseSoftMasks (parameters.smartResynth);
        ketra.setSeparationMode (parameters.separationMode);
    }
}

int VornKetraEngine::getLatencySamples() const noexcept
{
    if (numChannels == 0)
        return 0;
    return chains[0].engine.getLatencySamples() + chains[0].ketra.getLatency();
}

void VornKetraEngine::setSplitFreq (float hz) noexcept
{
    if (! (hz >= lowestSplitFreq))
        return;
    for (auto& chain : chains)
    {
        for (auto* splitter : { &chain.drySplitter, &chain.wetSplitter, &chain.harmonicSplitter, &chain.ketraSplitter })
            splitter->setCutoffFreq (0, hz);
    }
}

void VornKetraEngine::advanceWetFreq() noexcept
{
    // The limit frequency moves one smoothing step per block.
    wetFreqSmoother.setTargetValue (parameters.wetFreq);
    if (std::abs (wetFreqSmoother.getCurrentValue() - parameters.wetFreq) >= 1e-10f)
        setSplitFreq (wetFreqSmoother.nextValue());
}

void VornKetraEngine::process (float* const* channels, int numChannelsIn, int numSamples, StemOutputs stems) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = std::min (numChannelsIn, numChannels);
    if (n <= 0 || numSamples <= 0)
        return;

    advanceWetFreq();
    const float outGain = Decibels::DBToAmp (parameters.outGain);
    const float wetGain = Decibels::DBToAmp (parameters.wetGain);
    for (int c = 0; c < n; ++c)
    {
        chains[(size_t) c].outGain.setTargetValue (outGain);
        chains[(size_t) c].wetGain.setTargetValue (wetGain);
    }

    // The display analysis runs only while somebody looks; it restarts from silence when the
    // editor opens, so it never shows a spectrum from long ago.
    const bool displayOn = displayTap.isActive();
    if (displayOn && ! displayWasOn)
        chains[0].displayEngine.reset();
    displayWasOn = displayOn;

    ChannelChain::BlockSettings settings;
    settings.wetBandOn = parameters.wetFreq >= lowestSplitFreq;

    // Blocks of any length are cut into slices the frame engine takes in one call.
    for (int c = 0; c < n; ++c)
    {
        auto& chain = chains[(size_t) c];
        settings.displayOn = displayOn && c == 0;
        float* data = channels[c];
        float* harmonic = stems.harmonic != nullptr ? stems.harmonic[c] : nullptr;
        float* ketra = stems.ketra != nullptr ? stems.ketra[c] : nullptr;
        chain.setStemsWanted (harmonic != nullptr, ketra != nullptr);

        for (int start = 0; start < numSamples; start += fftSize)
        {
            const int len = std::min (fftSize, numSamples - start);
            StemSlice slice { harmonic != nullptr ? harmonic + start : nullptr,
                                            ketra != nullptr ? ketra + start : nullptr };
            chain.process (data + start, data + start, len, settings, slice);
        }
    }

    if (displayOn)
        publishDisplay();
}

void VornKetraEngine::publishDisplay() noexcept
{
    const auto& chain = chains[0];
    chain.ketra.getNoiseBuffer (&displayKetra);
    chain.ketra.getHarmoBuffer (&displayHarmo);
    const std::vector<float>* sources[DisplayTap::numSpectra] = { &displayKetra, &displayHarmo, &chain.display.getMagns() };
    int numBins = DisplayTap::maxBins;
    for (const auto* s : sources)
        numBins = std::min (numBins, (int) s->size());

    for (int s = 0; s < DisplayTap::numSpectra; ++s)
        std::copy_n (sources[s]->data(), numBins, displayTap.getWriteBuffer ((DisplayTap::Spectrum) s));
    displayTap.publish (numBins);
}
} // namespace vk
