#include "separation/KetraProcessor.h"

#include "dsp/BufferMath.h"
#include "dsp/SpectrumMath.h"
#include "dsp/VectorMath.h"
#include "separation/tracker/PartialTracker.h"
#include "separation/RefinedMasking.h"
#include "separation/WienerSoftMasking.h"

#include <algorithm>

namespace vk
{
namespace
{
constexpr int softMaskHistorySize = 8;
}

KetraProcessor::KetraProcessor()
    : softMasking (softMaskHistorySize)
{
}

KetraProcessor::~KetraProcessor() = default;

// Sized here, outside the audio callback, so that the first frames do not grow them.
void KetraProcessor::reserveBuffers()
{
    const auto numBins = (size_t) std::max (0, bufferSize / 2 + 1);
    for (auto* v : { &ketra, &harmonic, &magns, &mask })
        v->reserve (numBins);
    for (auto* v : { &softHarmonic, &softKetra })
        v->reserve (numBins);
    wetWeights.assign (numBins, 1.0f);
    wetLimitHz = 0.0f; // every bin processed until a limit is set
}

void KetraProcessor::setWetBand (float limitHz, float gain) noexcept
{
    wantedWetLimitHz = limitHz;
    wetGain = gain;
}

void KetraProcessor::updateWetWeights() noexcept
{
    if (wantedWetLimitHz == wetLimitHz)
        return;
    wetLimitHz = wantedWetLimitHz;

    // A third of an octave around the limit, but never narrower than four bins: a steeper edge
    // would ring across the frame.
    const float binHz = sampleRate / (float) std::max (1, bufferSize);
    float lo = wetLimitHz * 0.8908987f; // 2^(-1/6)
    float hi = wetLimitHz * 1.1224620f; // 2^(1/6)
    const float minWidth = 4.0f * binHz;
    if (hi - lo < minWidth)
    {
        lo = wetLimitHz - 0.5f * minWidth;
        hi = wetLimitHz + 0.5f * minWidth;
    }
    constexpr float pi = 3.14159265358979f;
    for (size_t k = 0; k < wetWeights.size(); ++k)
    {
        const float f = (float) k * binHz;
        wetWeights[k] = f <= lo ? 0.0f : f >= hi ? 1.0f : 0.5f - 0.5f * std::cos (pi * (f - lo) / (hi - lo));
    }
}

void KetraProcessor::setThreshold (float dB)
{
    partialTracker.setThreshold (dB);
    refinedMasking.setThreshold (dB);
}

void KetraProcessor::setSeparationMode (SeparationMode newMode) noexcept
{
    if (newMode == separationMode)
        return;
    separationMode = newMode;
    // The tracker simply resumes; Refined's held partials and noise floor would be stale.
    if (newMode == SeparationMode::refined)
        refinedMasking.reset();
}

int KetraProcessor::getLatency() const
{
    const int hop = bufferSize / std::max (1, overlapping);
    const int lookAhead = separationMode == SeparationMode::refined ? RefinedMasking::lookAheadFrames * hop : 0;
    return lookAhead + (useSoftMasks ? softMasking.getLatency() : 0);
}

void KetraProcessor::reset() noexcept
{
    partialTracker.reset();
    softMasking.reset();
    refinedMasking.reset();
}

void KetraProcessor::prepare (const ProcessSpec& spec)
{
    bufferSize = spec.frameSize;
    overlapping = spec.overlap;
    sampleRate = (float) spec.sampleRate;

    partialTracker.prepare (spec);
    softMasking.prepare (spec);
    refinedMasking.prepare (spec);
    reserveBuffers();
}

void KetraProcessor::detectPartials (const std::vector<float>& frameMagns)
{
    partialTracker.setData (frameMagns);
    partialTracker.detectPartials();
    partialTracker.filterPartials();
    partialTracker.extractKetraEnvelope();
}

void KetraProcessor::computeMaskFromPositions (const std::vector<float>& harmonicPos, const std::vector<float>& ketraPos,
                                               std::vector<float>* maskOut)
{
    // With H and N the amplitudes of the positions, H / (H + N) = 1 / (1 + N / H), and
    // N / H = e^(k (n - h)) with k = 120 dB * ln(10) / 20: one exponential per bin instead of
    // two. Positions are never below 0, so H + N >= 2e-6: no zero case.
    constexpr float rangeDB = 120.0f; // the tracker's axis: 0 at -120 dB, 1 at 0 dB
    const float k = rangeDB * 0.115129255f;
    const size_t n = std::min (harmonicPos.size(), ketraPos.size());
    maskOut->resize (harmonicPos.size());
    std::fill (maskOut->begin() + (std::ptrdiff_t) n, maskOut->end(), 0.0f);

    float* m = maskOut->data();
    for (size_t i = 0; i < n; ++i)
        m[i] = k * (ketraPos[i] - harmonicPos[i]);
    VectorMath::exp (m, (int) n);
    for (size_t i = 0; i < n; ++i)
        m[i] = 1.0f / (1.0f + m[i]);
}

void KetraProcessor::getKetraBuffer (std::vector<float>* out) const
{
    if (separationMode == SeparationMode::refined)
    {
        refinedMasking.getKetraAmps (out);
        return;
    }
    *out = ketra;
    PartialTracker::positionsToAmps (out);
}

void KetraProcessor::getHarmonicBuffer (std::vector<float>* out) const
{
    if (separationMode == SeparationMode::refined)
    {
        refinedMasking.getHarmonicAmps (out);
        return;
    }
    *out = harmonic;
    PartialTracker::positionsToAmps (out);
}

void KetraProcessor::getMixCoeffs (float* ketraCoeff, float* harmonicCoeff) const
{
    // Untouched balance if the mix is not a number.
    *ketraCoeff = 1.0f;
    *harmonicCoeff = 1.0f;
    if (mix <= 0.0f)
        *harmonicCoeff = 1.0f + mix;
    else if (mix > 0.0f)
        *ketraCoeff = 1.0f - mix;
}

void KetraProcessor::applyHardMask (std::vector<std::complex<float>>* spectrum, const std::vector<float>& frameMask)
{
    float ketraCoeff, harmonicCoeff;
    getMixCoeffs (&ketraCoeff, &harmonicCoeff);

    // One pass with the operations of the textbook form (harmonic part s·m·h, ketra part
    // s·(1 − m)·k, their sum), in the same order, so the same bits. A mask shorter than
    // the spectrum gives its missing bins to the ketra part.
    auto* s = spectrum->data();
    const size_t n = spectrum->size();
    const size_t masked = std::min (frameMask.size(), n);
    for (size_t i = 0; i < n; ++i)
    {
        const float m = i < masked ? frameMask[i] : 0.0f;
        auto harmonicBin = s[i];
        harmonicBin *= m;
        harmonicBin *= harmonicCoeff;
        auto ketraBin = s[i];
        ketraBin *= 1.0f - m;
        ketraBin *= ketraCoeff;
        s[i] = harmonicBin + ketraBin;
    }
}

void KetraProcessor::setStemSpectra (std::vector<std::complex<float>>* harmonic,
                                     std::vector<std::complex<float>>* ketra) noexcept
{
    harmonicStem = harmonic;
    ketraStem = ketra;
}

// The two parts of the hard split with the mix left out: spectrum * mask and the rest.
void KetraProcessor::splitByMask (const std::vector<std::complex<float>>& spectrum, const std::vector<float>& frameMask) noexcept
{
    const size_t n = std::min (spectrum.size(), frameMask.size());
    for (auto* stem : { harmonicStem, ketraStem })
        if (stem != nullptr)
            BufferMath::fillZero (stem);
    for (size_t i = 0; i < n; ++i)
    {
        const float m = frameMask[i];
        if (harmonicStem != nullptr && i < harmonicStem->size())
            (*harmonicStem)[i] = spectrum[i] * m;
        if (ketraStem != nullptr && i < ketraStem->size())
            (*ketraStem)[i] = spectrum[i] * (1.0f - m);
    }
}

void KetraProcessor::writeStems (const std::vector<std::complex<float>>& harmonicPart,
                                 const std::vector<std::complex<float>>& ketraPart) noexcept
{
    const std::pair<std::vector<std::complex<float>>*, const std::vector<std::complex<float>>*> pairs[] = {
        { harmonicStem, &harmonicPart }, { ketraStem, &ketraPart }
    };
    for (const auto& [stem, part] : pairs)
    {
        if (stem == nullptr)
            continue;
        BufferMath::fillZero (stem);
        std::copy_n (part->begin(), std::min (part->size(), stem->size()), stem->begin());
    }
}

// out = (1 - w) X + w g (hc H + kc K) with X = H + K: at mix 0 (hc = kc = 1) and unity gain the
// second term is exactly w X, so the frame passes bit for bit up to the last rounding.
// The parts: harmonic w g H, ketra the rest of the mix-0 frame, so the two add up to it.
void KetraProcessor::mixRefined (std::vector<std::complex<float>>* spectrum, const std::complex<float>* harmonicPart,
                                 const std::complex<float>* ketraPart, size_t n) noexcept
{
    updateWetWeights();
    float ketraCoeff, harmonicCoeff;
    getMixCoeffs (&ketraCoeff, &harmonicCoeff);

    for (auto* stem : { harmonicStem, ketraStem })
        if (stem != nullptr)
            BufferMath::fillZero (stem);

    n = std::min ({ n, spectrum->size(), wetWeights.size() });
    // The output first, in a loop of its own that vectorises; then the parts, when asked for
    // (they read the parts only, never the output).
    auto* s = spectrum->data();
    for (size_t i = 0; i < n; ++i)
    {
        const auto h = harmonicPart[i];
        const auto k = ketraPart[i];
        const auto x = h + k;
        const auto wet = (h * harmonicCoeff + k * ketraCoeff) * wetGain;
        s[i] = x + (wet - x) * wetWeights[i];
    }

    if (harmonicStem == nullptr && ketraStem == nullptr)
        return;
    for (size_t i = 0; i < n; ++i)
    {
        const auto h = harmonicPart[i];
        const auto k = ketraPart[i];
        const auto x = h + k;
        const float w = wetWeights[i];
        const auto harmonic = h * (wetGain * w);
        const auto whole = x + ((h + k) * wetGain - x) * w;
        if (harmonicStem != nullptr && i < harmonicStem->size())
            (*harmonicStem)[i] = harmonic;
        if (ketraStem != nullptr && i < ketraStem->size())
            (*ketraStem)[i] = whole - harmonic;
    }
}

void KetraProcessor::processFFT (std::vector<std::complex<float>>* spectrum) noexcept
{
    // The masks come from the tracker's envelopes, which depend on the magnitudes only.
    magns.resize (spectrum->size());
    VectorMath::magnitudes (spectrum->data(), magns.data(), (int) magns.size());

    if (separationMode == SeparationMode::refined)
    {
        // The frame that comes back is lookAheadFrames old; the mask is its own.
        refinedMasking.process (spectrum, magns, &mask);
        mask.resize (spectrum->size(), 0.0f);
    }
    else
    {
        detectPartials (magns);

        partialTracker.getKetraEnvelope (&ketra);
        partialTracker.denormPositions (&ketra);
        partialTracker.getHarmonicEnvelope (&harmonic);
        partialTracker.denormPositions (&harmonic);

        computeMaskFromPositions (harmonic, ketra, &mask);
        // The envelopes come back with the frame's length; keep the mask aligned with the spectrum anyway.
        mask.resize (spectrum->size(), 0.0f);
    }
    if (! mask.empty())
        mask[0] = 0.0f; // DC always goes wholly to the ketra part

    if (separationMode == SeparationMode::refined)
    {
        const size_t n = spectrum->size();
        if (useSoftMasks)
            softMasking.processCentered (spectrum, mask, &softHarmonic, &softKetra);
        else
        {
            // The hard split into the same two buffers.
            softHarmonic.resize (n);
            softKetra.resize (n);
            for (size_t i = 0; i < n; ++i)
            {
                softHarmonic[i] = (*spectrum)[i] * mask[i];
                softKetra[i] = (*spectrum)[i] - softHarmonic[i];
            }
        }
        mixRefined (spectrum, softHarmonic.data(), softKetra.data(), std::min ({ n, softHarmonic.size(), softKetra.size() }));
    }
    else if (useSoftMasks)
    {
        softMasking.processCentered (spectrum, mask, &softHarmonic, &softKetra);
        writeStems (softHarmonic, softKetra);

        float ketraCoeff, harmonicCoeff;
        getMixCoeffs (&ketraCoeff, &harmonicCoeff);

        // Both parts scaled and summed in one pass (the same operations as scaling each
        // part, then adding them).
        const size_t n = std::min (softHarmonic.size(), softKetra.size());
        spectrum->resize (n);
        auto* s = spectrum->data();
        for (size_t i = 0; i < n; ++i)
            s[i] = softHarmonic[i] * harmonicCoeff + softKetra[i] * ketraCoeff;
    }
    else
    {
        if (harmonicStem != nullptr || ketraStem != nullptr)
            splitByMask (*spectrum, mask);
        applyHardMask (spectrum, mask);
    }
}
} // namespace vk
