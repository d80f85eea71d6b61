#pragma once

#include "dsp/BufProcessor.h"
#include "dsp/CrossoverSplitterNBands.h"
#include "dsp/Delay.h"
#include "dsp/OverlapAdd.h"
#include "dsp/ParamSmoother.h"
#include "separation/KetraProcessor.h"

#include <array>
#include <vector>

namespace vk
{
// Everything one channel owns, by value: the frame engine with its separation, the wet band
// (two splitters and the dry band's delay line), the gain ramps and the display analysis.
// The engine holds a pointer to the separation, so a chain never moves.
struct ChannelChain
{
    // What one block asks of a channel, fixed for the whole block.
    struct BlockSettings
    {
        bool wetBandOn = true;   // the limit frequency is at or above the splitters' lowest
        bool displayOn = false;  // feed the display analysis
    };

    ChannelChain();
    ChannelChain (const ChannelChain&) = delete;
    ChannelChain& operator= (const ChannelChain&) = delete;

    // Preparing thread; allocates. Frames of fftSize, delays of up to maxDelay samples.
    void prepare (int fftSize, float sampleRate, int maxDelay);

    // Clears every memory: the stream restarts from silence. Settings stay.
    void reset() noexcept;

    // Audio thread: one slice of at most fftSize samples, from input to output (which may be
    // the same memory). Non-finite input is taken as silence and the rest clamped at +60 dBFS.
    void process (const float* input, float* output, int numSamples, const BlockSettings& settings) noexcept;

    OverlapAdd engine;
    KetraProcessor ketra;
    OverlapAdd displayEngine;
    BufProcessor display;
    CrossoverSplitterNBands drySplitter;
    CrossoverSplitterNBands wetSplitter;
    Delay delay;
    ParamSmoother outGain;
    ParamSmoother wetGain;

private:
    std::vector<float> in, out;
    std::vector<float> dryBands[2], wetBands[2];
};
} // namespace vk
