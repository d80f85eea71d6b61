#include "engine/VornKetraEngine.h"

#include "dsp/Decibels.h"
#include "dsp/SpectrumMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vk
{
namespace
{
constexpr float lowestSplitFreq = 20.0f;
// The limit frequency's one-pole glide was first tuned as 140 / 256 ms per step at one step per
// 256-sample block, which is a 140 ms smoothing time per sample, like the gains'. Stepping it
// every wetFreqStepSamples with the time scaled to match keeps that time at every block size.
//
// It glides in log frequency: a glide in Hz covers 20 to 660 Hz in its first step and rushes
// through the low octaves, turning the crossover's all-pass phase there at once, which clicks
// however finely it is stepped. In log frequency every octave takes its share of the time.
constexpr float wetFreqSmoothTimeMs = 140.0f;
// Closer than this to its target (in log frequency, 0.001 %), the glide ends on the target.
constexpr float wetFreqSettledLog = 1.0e-5f;

float wetFreqStepRate (double sampleRate)
{
    return (float) (sampleRate / VornKetraEngine::wetFreqStepSamples);
}

float logFreq (float hz)
{
    return std::log (std::max (hz, lowestSplitFreq));
}
} // namespace

VornKetraEngine::VornKetraEngine()
    : wetFreqSmoother (logFreq (lowestSplitFreq), wetFreqSmoothTimeMs, wetFreqStepRate (44100.0))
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
    // Host blocks are cut into slices of at most one frame. The chains run at the rate as a
    // float, as they always have.
    const ProcessSpec spec { (double) (float) sampleRate, fftSize, overlap, fftSize };

    // The longest delay the dry band can need: the frame engine's plus Refined's look-ahead
    // (four hops) and the soft masks' (three), with room to spare.
    const int maxDelay = 3 * fftSize;
    for (int c = 0; c < numChannels; ++c)
        chains[(size_t) c].prepare (spec, maxDelay);

    wetFreqSmoother.setSampleRate (wetFreqStepRate (sampleRate));
    bypassStep = (float) (1.0 / std::max (1.0, bypassFadeMs * 0.001 * sampleRate));
    bypassRamp.assign ((size_t) fftSize, 0.0f);
    displayKetra.reserve ((size_t) (fftSize / 2 + 1));
    displayHarmonic.reserve ((size_t) (fftSize / 2 + 1));
    reset();
}

void VornKetraEngine::reset() noexcept
{
    const float outGain = Decibels::DBToAmp (parameters.outGain);
    const float wetGain = Decibels::DBToAmp (parameters.wetGain);
    wetFreqSmoother.setCurrentAndTargetValue (logFreq (parameters.wetFreq));
    wetFreqCountdown = 0;
    setSplitFreq (parameters.wetFreq);
    streamStarts = true;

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
    const auto mix = separationMix (parameters.harmoKetraMix);
    for (int c = 0; c < numChannels; ++c)
    {
        auto& chain = chains[(size_t) c];
        chain.ketra.setThreshold (parameters.threshold);
        chain.ketra.setMix (mix);
        chain.ketra.setUseSoftMasks (parameters.smartResynth);
        chain.ketra.setSeparationMode (parameters.separationMode);
        // Refined's untouched path is exact; Classic keeps the frame engine's gain it was made with.
        chain.engine.setUnityGain (parameters.separationMode == SeparationMode::refined);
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
            splitter->setCutoffFreq (hz);
    }
}

int VornKetraEngine::advanceWetFreq() noexcept
{
    constexpr int resting = std::numeric_limits<int>::max();
    if (wetFreqCountdown > 0)
        return wetFreqCountdown;

    const float target = wetFreqSmoother.getTargetValue();
    if (wetFreqSmoother.getCurrentValue() == target)
        return resting; // a new move starts with the first sample that sees it

    if (std::abs (wetFreqSmoother.nextValue() - target) < wetFreqSettledLog)
        wetFreqSmoother.setCurrentAndTargetValue (target);
    setSplitFreq (getWetFreq());
    wetFreqCountdown = wetFreqStepSamples;
    return wetFreqCountdown;
}

const float* VornKetraEngine::nextBypassMix (int numSamples) noexcept
{
    // A stream has no earlier output to fade from: it starts as the host has set the switch.
    if (streamStarts)
    {
        bypassMix = bypassed ? 1.0f : 0.0f;
        streamStarts = false;
    }
    const float target = bypassed ? 1.0f : 0.0f;
    if (bypassMix == 0.0f && target == 0.0f)
        return nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        bypassMix = bypassed ? std::min (1.0f, bypassMix + bypassStep) : std::max (0.0f, bypassMix - bypassStep);
        bypassRamp[(size_t) i] = bypassMix;
    }
    return bypassRamp.data();
}

void VornKetraEngine::process (float* const* channels, int numChannelsIn, int numSamples, StemOutputs stems) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = std::min (numChannelsIn, numChannels);
    if (n <= 0 || numSamples <= 0)
        return;

    wetFreqSmoother.setTargetValue (logFreq (parameters.wetFreq));
    const float outGain = Decibels::DBToAmp (parameters.outGain);
    const float wetGain = Decibels::DBToAmp (parameters.wetGain);
    for (int c = 0; c < n; ++c)
    {
        auto& chain = chains[(size_t) c];
        chain.outGain.setTargetValue (outGain);
        chain.wetGain.setTargetValue (wetGain);
        chain.setStemsWanted (stems.harmonic != nullptr, stems.ketra != nullptr);
    }

    // The display analysis runs only while somebody looks; it restarts from silence when the
    // editor opens, so it never shows a spectrum from long ago.
    const bool displayOn = displayTap.isActive();
    if (displayOn && ! displayWasOn)
        chains[0].displayEngine.reset();
    displayWasOn = displayOn;

    ChannelChain::BlockSettings settings;
    settings.wetBandOn = parameters.wetFreq >= lowestSplitFreq;
    settings.wetBandInFrame = separationMode == SeparationMode::refined;

    // Blocks of any length are cut into slices the frame engine takes in one call, and while
    // the limit frequency moves, at its steps.
    for (int start = 0; start < numSamples;)
    {
        const int len = std::min ({ fftSize, numSamples - start, advanceWetFreq() });
        settings.bypassMix = nextBypassMix (len);
        settings.wetFreq = getWetFreq();
        for (int c = 0; c < n; ++c)
        {
            settings.displayOn = displayOn && c == 0;
            StemSlice slice { stems.harmonic != nullptr ? stems.harmonic[c] + start : nullptr,
                              stems.ketra != nullptr ? stems.ketra[c] + start : nullptr };
            chains[(size_t) c].process (channels[c] + start, channels[c] + start, len, settings, slice);
        }
        if (wetFreqCountdown > 0)
            wetFreqCountdown -= len;
        start += len;
    }

    if (displayOn)
        publishDisplay();
}

void VornKetraEngine::publishDisplay() noexcept
{
    const auto& chain = chains[0];
    chain.ketra.getKetraBuffer (&displayKetra);
    chain.ketra.getHarmonicBuffer (&displayHarmonic);
    const std::vector<float>* sources[DisplayTap::numSpectra] = { &displayKetra, &displayHarmonic, &chain.display.getMagns() };
    int numBins = DisplayTap::maxBins;
    for (const auto* s : sources)
        numBins = std::min (numBins, (int) s->size());

    for (int s = 0; s < DisplayTap::numSpectra; ++s)
        std::copy_n (sources[s]->data(), numBins, displayTap.getWriteBuffer ((DisplayTap::Spectrum) s));
    displayTap.publish (numBins);
}
} // namespace vk
