#include "engine/ChannelChain.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>

namespace vk
{
namespace
{
// The filters and smoothers start at the most common rate (they hold no buffers); prepare sets
// the real one.
constexpr float nominalRate = 44100.0f;
constexpr float gainSmoothTimeMs = 140.0f;
constexpr float lowestSplitFreq = 20.0f;

// Anything beyond +60 dBFS is damage, not audio: clamping it (and zeroing NaN and Inf) at the
// door keeps every recursive state downstream (smoothers, tracker, soft-mask history, biquads)
// finite, so one bad sample can't silence the plug-in until it is reloaded.
constexpr float inputLimit = 1000.0f;
} // namespace

ChannelChain::ChannelChain()
    : engine (true),
      displayEngine (false),
      drySplitter (lowestSplitFreq, nominalRate),
      wetSplitter (lowestSplitFreq, nominalRate),
      harmonicSplitter (lowestSplitFreq, nominalRate),
      ketraSplitter (lowestSplitFreq, nominalRate),
      outGain (1.0f, gainSmoothTimeMs, nominalRate),
      wetGain (1.0f, gainSmoothTimeMs, nominalRate)
{
    engine.addProcessor (&ketra);
    displayEngine.addProcessor (&display);
}

void ChannelChain::prepare (const ProcessSpec& spec, int maxDelay)
{
    const auto sampleRate = (float) spec.sampleRate;
    engine.prepare (spec);
    ketra.prepare (spec);
    displayEngine.prepare (spec);
    display.prepare (spec.numBins());
    for (auto* splitter : { &drySplitter, &wetSplitter, &harmonicSplitter, &ketraSplitter })
        splitter->setSampleRate (sampleRate);
    delay.prepare (maxDelay);
    outGain.setSampleRate (sampleRate);
    wetGain.setSampleRate (sampleRate);

    // The slice buffers are sized once; each slice is a view of their front.
    const auto maxSlice = (size_t) std::max (1, spec.maxBlock);
    for (auto* v : { &in, &out, &dry, &dryLow, &wetHigh, &stemOut[0], &stemOut[1], &harmonicHigh, &ketraHigh, &wetGains, &outGains })
        v->assign (maxSlice, 0.0f);
    reset();
}

void ChannelChain::reset() noexcept
{
    engine.reset();
    ketra.reset();
    displayEngine.reset();
    for (auto* splitter : { &drySplitter, &wetSplitter, &harmonicSplitter, &ketraSplitter })
        splitter->reset();
    delay.reset();
}

void ChannelChain::setStemsWanted (bool harmonicWanted, bool ketraWanted) noexcept
{
    // A part switched on starts from silence, its wet band too.
    if (harmonicWanted && ! engine.isStemEnabled (0))
        harmonicSplitter.reset();
    if (ketraWanted && ! engine.isStemEnabled (1))
        ketraSplitter.reset();
    engine.setStemEnabled (0, harmonicWanted);
    engine.setStemEnabled (1, ketraWanted);
    ketra.setStemSpectra (engine.getStemSpectrum (0), engine.getStemSpectrum (1));
}

void ChannelChain::process (const float* input, float* output, int numSamples, const BlockSettings& settings,
                            StemSlice stemSlice) noexcept
{
    // Longer calls than prepared for go through in pieces of the prepared size.
    const int maxSlice = (int) in.size();
    if (maxSlice == 0)
    {
        if (input != output)
            std::copy (input, input + std::max (0, numSamples), output);
        return;
    }
    for (int start = 0; start < numSamples; start += maxSlice)
    {
        const int len = std::min (maxSlice, numSamples - start);
        BlockSettings pieceSettings = settings;
        if (pieceSettings.bypassMix != nullptr)
            pieceSettings.bypassMix += start;
        const StemSlice piece { stemSlice.harmonic != nullptr ? stemSlice.harmonic + start : nullptr,
                                stemSlice.ketra != nullptr ? stemSlice.ketra + start : nullptr };
        processSlice (input + start, output + start, len, pieceSettings, piece);
    }
}

void ChannelChain::processSlice (const float* input, float* output, int numSamples, const BlockSettings& settings,
                                 StemSlice stemSlice) noexcept
{
    const auto n = (size_t) numSamples;
    const auto inSlice = Span<float> (in).first (n);
    for (size_t i = 0; i < n; ++i)
    {
        const float x = input[i];
        inSlice[i] = std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
    }

    // The dry input is held back by the latency before anything else: the bypass passes it on,
    // and the wet band splits it with the same cutoff, at the same moment, as the processed
    // signal it lines up with, so the two bands always recombine even while the cutoff moves.
    const auto drySlice = Span<float> (dry).first (n);
    std::copy (inSlice.begin(), inSlice.end(), drySlice.begin());
    delay.processSamples (drySlice);

    if (settings.wetBandInFrame)
        feedWithWetBandInFrame (numSamples, settings.wetFreq);
    else
        engine.feed (inSlice.data(), numSamples);
    const auto outSlice = Span<float> (out).first (n);
    const int fromQueue = engine.getOutSamples (outSlice);
    if (stemSlice.harmonic != nullptr || stemSlice.ketra != nullptr)
    {
        // A part nobody wants is silence here, not its queue's old content.
        const bool wanted[] = { stemSlice.harmonic != nullptr, stemSlice.ketra != nullptr };
        for (int s = 0; s < 2; ++s)
            if (wanted[s])
                engine.getStemOutSamples (s, Span<float> (stemOut[s]).first (n));
            else
                std::fill (stemOut[s].begin(), stemOut[s].begin() + numSamples, 0.0f);
        engine.flushOutSamples (fromQueue);
        processWithStems (numSamples, settings, stemSlice);
    }
    else
    {
        engine.flushOutSamples (fromQueue);

        if (settings.wetBandOn && ! settings.wetBandInFrame)
        {
            // Below the limit the delayed dry input, above it the processed band with its gain.
            // Both splitters share their cutoff and run as one pass, each only for the band
            // that is used.
            CrossoverSplitter* splitters[] = { &drySplitter, &wetSplitter };
            const CrossoverSplitter::Band bands[] = { CrossoverSplitter::Band::low, CrossoverSplitter::Band::high };
            const float* inputs[] = { dry.data(), out.data() };
            float* outputs[] = { dryLow.data(), wetHigh.data() };
            CrossoverSplitter::splitBands (splitters, bands, inputs, outputs, 2, numSamples);
            const auto wetSlice = Span<float> (wetHigh).first (n);
            BufferMath::applyGain (wetSlice, wetSlice, &wetGain);
            BufferMath::addBuffers (outSlice, Span<const float> (dryLow).first (n), wetSlice);
        }

        if (settings.displayOn)
            displayEngine.feed (outSlice.data(), numSamples);
        BufferMath::applyGain (outSlice, outSlice, &outGain);
    }

    if (settings.bypassMix != nullptr)
        crossfadeToBypass (settings.bypassMix, numSamples, stemSlice);
    std::copy (outSlice.begin(), outSlice.end(), output);
}

void ChannelChain::feedWithWetBandInFrame (int numSamples, float wetFreq) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, engine.getSamplesUntilNextFrame());
        wetGain.skip (n);
        ketra.setWetBand (wetFreq, wetGain.getCurrentValue());
        engine.feed (in.data() + done, n);
        done += n;
    }
}

// Equal-gain: the two signals are the same audio a latency apart, so their sum keeps its level
// through the fade. At the ends the mix is exactly 0 or 1 and so is each signal's weight: fully
// bypassed, the output is the delayed input to the bit. The parts fade to silence.
void ChannelChain::crossfadeToBypass (const float* mix, int numSamples, StemSlice stemSlice) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = (size_t) i;
        out[k] = (1.0f - mix[i]) * out[k] + mix[i] * dry[k];
    }
    float* parts[] = { stemSlice.harmonic, stemSlice.ketra };
    for (auto* part : parts)
        if (part != nullptr)
            for (int i = 0; i < numSamples; ++i)
                part[i] *= 1.0f - mix[i];
}

// The same path as process, with each part through a wet band of its own. The gains step once
// per sample and apply to all three signals, so the main output keeps its bits.
void ChannelChain::processWithStems (int numSamples, const BlockSettings& settings, StemSlice stemSlice) noexcept
{
    const auto n = (size_t) numSamples;
    auto& harmonicOut = stemOut[0];
    auto& ketraOut = stemOut[1];

    if (settings.wetBandOn && ! settings.wetBandInFrame)
    {
        CrossoverSplitter* splitters[] = { &drySplitter, &wetSplitter, &harmonicSplitter, &ketraSplitter };
        using Band = CrossoverSplitter::Band;
        const Band bands[] = { Band::low, Band::high, Band::high, Band::high };
        const float* inputs[] = { dry.data(), out.data(), harmonicOut.data(), ketraOut.data() };
        float* outputs[] = { dryLow.data(), wetHigh.data(), harmonicHigh.data(), ketraHigh.data() };
        CrossoverSplitter::splitBands (splitters, bands, inputs, outputs, 4, numSamples);

        wetGain.nextValues (wetGains.data(), numSamples);
        for (size_t i = 0; i < n; ++i)
        {
            const float g = wetGains[i];
            out[i] = dryLow[i] + g * wetHigh[i];
            harmonicOut[i] = g * harmonicHigh[i];
            ketraOut[i] = dryLow[i] + g * ketraHigh[i];
        }
    }

    if (settings.displayOn)
        displayEngine.feed (out.data(), numSamples);

    outGain.nextValues (outGains.data(), numSamples);
    for (size_t i = 0; i < n; ++i)
    {
        out[i] *= outGains[i];
        harmonicOut[i] *= outGains[i];
        ketraOut[i] *= outGains[i];
    }

    if (stemSlice.harmonic != nullptr)
        std::copy (harmonicOut.begin(), harmonicOut.begin() + numSamples, stemSlice.harmonic);
    if (stemSlice.ketra != nullptr)
        std::copy (ketraOut.begin(), ketraOut.begin() + numSamples, stemSlice.ketra);
}
} // namespace vk
