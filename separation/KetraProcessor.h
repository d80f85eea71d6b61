#pragma once

#include "dsp/OverlapAddProcessor.h"
#include "dsp/ProcessSpec.h"
#include "separation/RefinedMasking.h"
#include "separation/SeparationMode.h"
#include "separation/WienerSoftMasking.h"
#include "separation/tracker/PartialTracker.h"

#include <complex>
#include <memory>
#include <vector>

namespace vk
{
// The frame processor of one channel: derives a per-bin harmonic mask, splits the spectrum with
// it (directly, or through WienerSoftMasking) and writes back the two parts weighted by the mix.
// Classic takes the mask from a PartialTracker's harmonic and ketra envelopes; Refined from
// RefinedMasking. Either way the two parts add up to the frame.
//
// prepare allocates (preparing thread); the constructor allocates nothing, and everything else
// runs on the audio thread and allocates nothing: per-frame vectors are members sized by prepare.
class KetraProcessor : public OverlapAddProcessor
{
public:
    KetraProcessor();
    ~KetraProcessor() override;

    KetraProcessor (const KetraProcessor&) = delete;
    KetraProcessor& operator= (const KetraProcessor&) = delete;

    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override;

    // Where each frame's harmonic and ketra parts go, unweighted by the mix (their sum is the
    // frame at mix 0); nullptr for none. Audio thread; the vectors belong to the frame engine.
    void setStemSpectra (std::vector<std::complex<float>>* harmonic, std::vector<std::complex<float>>* ketra) noexcept;

    void setThreshold (float dB);

    // Refined's wet band, inside the frame: bins below limitHz pass untouched (they go with the
    // ketra part), bins above it are separated, mixed and take the gain, and a short raised-cosine
    // transition lies between. A split by weights on the bins is a zero-phase crossover with no
    // latency of its own, so at mix 0 and unity gain the frame comes out exactly as it went in.
    // Classic keeps its wet band outside, in the time domain. Audio thread.
    void setWetBand (float limitHz, float gain) noexcept;
    // -1: ketra only, 0: untouched balance, +1: harmonic only.
    void setMix (float newMix) { mix = newMix; }
    void setUseSoftMasks (bool useSoft) { useSoftMasks = useSoft; }
    // Audio thread; a change starts Refined from a clean history.
    void setSeparationMode (SeparationMode newMode) noexcept;
    SeparationMode getSeparationMode() const noexcept { return separationMode; }

    // Latency in samples added to the frame engine's: Refined's look-ahead, plus the soft-mask
    // delay while soft masks are on.
    int getLatency() const;

    // Forgets the tracks and the soft-mask history.
    void reset() noexcept;
    // Allocates: the ProcessSpec's frame size, overlap and rate; then resets.
    void prepare (const ProcessSpec& spec);

    // The last frame's envelopes, in amplitudes (computed on request: the frame itself only
    // needs their ratio). In Refined, the harmonic and ketra amplitudes of the last frame.
    void getKetraBuffer (std::vector<float>* out) const;
    void getHarmonicBuffer (std::vector<float>* out) const;

    // The analysis alone: set the frame, detect, link and build the envelopes.
    void detectPartials (const std::vector<float>& magns);

    // harmonic / (harmonic + ketra) from the envelopes' positions on the tracker's normalised dB axis.
    static void computeMaskFromPositions (const std::vector<float>& harmonicPositions,
                                          const std::vector<float>& ketraPositions, std::vector<float>* mask);

    // The hard split: spectrum becomes spectrum * mask * harmonic coefficient
    // + spectrum * (1 - mask) * ketra coefficient, with the coefficients of the current mix.
    void applyHardMask (std::vector<std::complex<float>>* spectrum, const std::vector<float>& mask);

    // The mix as two gains: ketra 1 and harmonic 1 + mix for mix <= 0, ketra 1 - mix and
    // harmonic 1 above.
    void getMixCoeffs (float* ketraCoeff, float* harmonicCoeff) const;

private:
    void reserveBuffers();
    void splitByMask (const std::vector<std::complex<float>>& spectrum, const std::vector<float>& frameMask) noexcept;
    void writeStems (const std::vector<std::complex<float>>& harmonicPart,
                     const std::vector<std::complex<float>>& ketraPart) noexcept;
    void updateWetWeights() noexcept;
    // Refined: the frame from its two parts, the wet band and the mix; the stems likewise.
    void mixRefined (std::vector<std::complex<float>>* spectrum, const std::complex<float>* harmonicPart,
                     const std::complex<float>* ketraPart, size_t n) noexcept;

    int bufferSize = 0;
    int overlapping = 1;
    float sampleRate = 0.0f;
    PartialTracker partialTracker;
    float mix = 0.5f;
    bool useSoftMasks = false;
    SeparationMode separationMode = SeparationMode::classic;
    WienerSoftMasking softMasking;
    RefinedMasking refinedMasking;

    std::vector<float> ketra; // envelope positions of the last frame, see getKetraBuffer
    std::vector<float> harmonic;

    std::vector<float> magns;
    std::vector<float> mask;
    std::vector<std::complex<float>> softHarmonic;
    std::vector<std::complex<float>> softKetra;
    std::vector<std::complex<float>>* harmonicStem = nullptr;
    std::vector<std::complex<float>>* ketraStem = nullptr;

    std::vector<float> wetWeights; // per bin: 0 dry, 1 processed
    float wetLimitHz = 0.0f;       // what wetWeights were made for
    float wantedWetLimitHz = 0.0f;
    float wetGain = 1.0f;
};
} // namespace vk
