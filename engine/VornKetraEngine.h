#pragma once

#include "dsp/ParamSmoother.h"
#include "engine/ChannelChain.h"
#include "engine/DisplayTap.h"
#include "engine/EngineParameters.h"

#include <array>
#include <cmath>
#include <vector>

namespace vk
{
// Optional outputs of the two parts, one pointer per channel each (or nullptr for none): each
// carries its part as the main output would at mix -100 or +100, the dry band below the limit
// frequency with the ketra part, so harmonic + ketra is the main output at mix 0. Each costs
// one inverse transform per channel and frame while wanted.
struct StemOutputs
{
    float* const* harmonic = nullptr;
    float* const* ketra = nullptr;
};

// The whole signal path of the plug-in, without host or GUI: per channel a frame engine with
// the harmonic/ketra separation, the wet band below the limit frequency, the gains, the
// latency, and a wait-free tap of channel 0's spectra for a display. The plug-in shell, the
// renderer, the quality tool and the benchmarks all run this one class.
//
// Threads: prepare and reset on the preparing thread, never while process runs; setParameters
// and process on the audio thread, where nothing allocates, locks or throws; the display tap's
// reading side on one other thread.
class VornKetraEngine
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int overlap = 4;
    static constexpr double bypassFadeMs = 15.0;
    // The wet-band limit frequency steps on a fixed grid of this many samples, whatever the
    // host's blocks, so its glide takes the same time at every buffer size.
    static constexpr int wetFreqStepSamples = 16;

    VornKetraEngine();

    // The frame size of a sample rate: the power of two nearest to rate / 23 (about 46 ms).
    static int fftSizeFor (double sampleRate);

    // Allocates everything the stream can need, whatever the parameters do later (both mask
    // modes, the longest delay), then starts the stream from silence with the current
    // parameters. Channels beyond maxChannels are left alone by process.
    void prepare (double sampleRate, int maxBlockSize, int numChannels);

    // Restarts the stream from silence; settings stay. Allocates nothing.
    void reset() noexcept;

    // Audio thread: the settings for the next blocks. A change of "Smart Resynth" or of
    // "separationMode" changes the latency at once.
    void setParameters (const EngineParameters& newParameters) noexcept;

    // Audio thread: while bypassed the output is the input delayed by the latency, so a host's
    // latency compensation keeps the track in time; switching fades over bypassFadeMs. The
    // signal path keeps running underneath, so switching back is seamless. The part outputs
    // are silent while bypassed.
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }
    bool isBypassed() const noexcept { return bypassed; }

    // Audio thread: processes numSamples of every channel in place; any block length.
    void process (float* const* channels, int numChannels, int numSamples, StemOutputs stems = {}) noexcept;

    // Delay of the output behind the input for the current settings: the frame engine's
    // fftSize - 1, plus the separation's own delay (Refined's look-ahead, the soft masks' while
    // they are on). 0 before prepare.
    int getLatencySamples() const noexcept;

    // The wet-band limit frequency the splitters have reached on their glide to "wetFreq".
    float getWetFreq() const noexcept { return std::exp (wetFreqSmoother.getCurrentValue()); }

    DisplayTap& getDisplayTap() noexcept { return displayTap; }

    int getNumChannels() const noexcept { return numChannels; }

private:
    // Sets the wet-band limit frequency of every splitter at once (20 Hz and up).
    void setSplitFreq (float hz) noexcept;
    void applyParameters() noexcept;
    // Steps the limit frequency when a step is due; returns how many samples may pass before
    // the next one (a large number while it rests at its target).
    int advanceWetFreq() noexcept;
    // The bypass mix of the next numSamples samples, or nullptr while fully active.
    const float* nextBypassMix (int numSamples) noexcept;
    void publishDisplay() noexcept;

    std::array<ChannelChain, maxChannels> chains;
    ParamSmoother wetFreqSmoother; // in log frequency
    DisplayTap displayTap;
    std::vector<float> displayKetra, displayHarmonic; // channel 0's envelopes as amplitudes
    std::vector<float> bypassRamp;
    EngineParameters parameters;

    double sampleRate = 0.0;
    int fftSize = 0;
    int numChannels = 0;
    bool useSoftMasks = false;
    SeparationMode separationMode = SeparationMode::classic; // the mode the dry band's delay follows
    bool displayWasOn = false;
    int wetFreqCountdown = 0; // samples until the limit frequency's next step is due
    bool bypassed = false;
    float bypassMix = 0.0f;   // 0 processed, 1 bypassed
    bool streamStarts = true; // no block processed since the last reset
    float bypassStep = 1.0f;  // per sample
};
} // namespace vk
