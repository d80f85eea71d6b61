#pragma once

#include "dsp/BufProcessor.h"
#include "dsp/CrossoverSplitter.h"
#include "dsp/Delay.h"
#include "dsp/OverlapAdd.h"
#include "dsp/ParamSmoother.h"
#include "separation/KetraProcessor.h"

#include <array>
#include <vector>

namespace vk
{
// Where the harmonic and ketra parts of a slice go, each as the main output would carry it at
// mix -100 or +100; the dry band below the limit goes with the ketra part, so the two add up
// to the main output at mix 0. nullptr for a part nobody wants.
struct StemSlice
{
    float* harmonic = nullptr;
    float* ketra = nullptr;
};

// Everything one channel owns, by value: the frame engine with its separation, the wet band
// (the delay line that holds the dry input back by the latency, and two splitters), the gain
// ramps and the display analysis. The engine holds a pointer to the separation, so a chain
// never moves.
struct ChannelChain
{
    // What one block asks of a channel, fixed for the whole block.
    struct BlockSettings
    {
        bool wetBandOn = true;   // the limit frequency is at or above the splitters' lowest
        // Refined: the wet band is made inside the frame, at this limit frequency; Classic keeps
        // its time-domain crossover.
        bool wetBandInFrame = false;
        float wetFreq = 20.0f;
        bool displayOn = false;  // feed the display analysis
        // Per sample of the slice, how far the output has faded from the processed signal
        // (0) to the delayed input (1) for bypass; nullptr while the plug-in is fully active.
        const float* bypassMix = nullptr;
    };


    ChannelChain();
    ChannelChain (const ChannelChain&) = delete;
    ChannelChain& operator= (const ChannelChain&) = delete;

    // Preparing thread; allocates. Frames and slices as the ProcessSpec says, delays of up to
    // maxDelay samples.
    void prepare (const ProcessSpec& spec, int maxDelay);

    // Clears every memory: the stream restarts from silence. Settings stay.
    void reset() noexcept;

    // Audio thread: one slice, from input to output (which may be the same memory), in pieces
    // of at most the prepared largest block. Non-finite input is taken as silence and the rest
    // clamped at +60 dBFS; bypass passes that input on, delayed by the latency. Before prepare
    // the input passes unchanged.
    void process (const float* input, float* output, int numSamples, const BlockSettings& settings,
                  StemSlice stemSlice) noexcept;

    // Audio thread, once per block: which parts are wanted.
    void setStemsWanted (bool harmonicWanted, bool ketraWanted) noexcept;

    OverlapAdd engine;
    KetraProcessor ketra;
    OverlapAdd displayEngine;
    BufProcessor display;
    CrossoverSplitter drySplitter;
    CrossoverSplitter wetSplitter;
    CrossoverSplitter harmonicSplitter; // the wet band of each part, with the same cutoff
    CrossoverSplitter ketraSplitter;
    Delay delay; // the whole dry input, held back by the latency
    ParamSmoother outGain;
    ParamSmoother wetGain;

private:
    // Feeds the slice to the frame engine frame by frame, each frame with the wet gain reached at
    // the sample that completes it, so the result doesn't depend on how the stream was sliced.
    void processSlice (const float* input, float* output, int numSamples, const BlockSettings& settings,
                       StemSlice stemSlice) noexcept;
    void feedWithWetBandInFrame (int numSamples, float wetFreq) noexcept;
    void processWithStems (int numSamples, const BlockSettings& settings, StemSlice stemSlice) noexcept;
    void crossfadeToBypass (const float* mix, int numSamples, StemSlice stemSlice) noexcept;

    std::vector<float> in, out, dry;
    std::vector<float> dryLow, wetHigh;
    std::vector<float> stemOut[2];
    std::vector<float> harmonicHigh, ketraHigh;
    std::vector<float> wetGains, outGains;
};
} // namespace vk
