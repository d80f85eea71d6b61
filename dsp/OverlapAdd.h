#pragma once

#include "dsp/CircularBuffer.h"
#include "dsp/OverlapAddProcessor.h"
#include "dsp/ProcessSpec.h"
#include "dsp/RealFft.h"
#include "dsp/Span.h"

#include <array>
#include <complex>
#include <vector>

namespace vk
{
// Overlap-add frame engine for one channel.
//
// Cuts the input stream into frames of N samples, hop = N / overlap apart, windows each with a
// normalised Hann window and hands its half spectrum (N/2 + 1 bins, scaled by 2 / hop so that a
// sinusoid of amplitude A centred on a bin shows a modulus of about A) to the processors. With
// resynthesis on, each processed frame is inverse-transformed, windowed again and overlap-added;
// finished samples wait in an output queue. With overlap 4 and no processor the output is the
// input times 0.990 (see classicInverseScale), or exactly the input with unity gain.
//
// Per block the caller does feed (block), getOutSamples (&out, length), flushOutSamples (returned
// count). Once prepared (and after every reset) this gives the input delayed by exactly
// getLatencySamples() for any sequence of block lengths.
//
// Only prepare allocates; feeding, reading and resetting allocate nothing in steady state. Until
// it is prepared the engine takes no frames and queues nothing.
class OverlapAdd
{
public:
    // resynthesise: inverse-transform and overlap-add the processed frames (false for an
    // analysis-only engine, whose output queue stays empty). Allocates nothing.
    explicit OverlapAdd (bool resynthesise = true) noexcept;
    ~OverlapAdd();

    // Allocates: sizes everything for the ProcessSpec's frame size (a power of two; other values
    // are rounded down to one, at least 2), overlap (clamped to 1 ... N) and blocks of up to its
    // largest block, then restarts the stream (reset).
    void prepare (const ProcessSpec& spec);

    // The engine does not own its processors; they are called in the order they were added.
    // Holds up to maxProcessors without allocating; returns false when it is full.
    static constexpr int maxProcessors = 8;
    bool addProcessor (OverlapAddProcessor* processor) noexcept;

    // With unity gain the synthesis window is made so that the windows of every frame that covers
    // a sample add up to exactly 1 there (with the spectrum's scaling and the inverse gain), and
    // the engine's output is its input delayed. Without it, the output is the input times 0.990
    // with a ripple of 1e-4 along the frame, as the engine has always done. Allocates nothing.
    void setUnityGain (bool shouldBeUnity) noexcept { unityGain = shouldBeUnity; }
    bool hasUnityGain() const noexcept { return unityGain; }

    // Restarts the stream for constant-latency use: clears both rings and the output queue, and
    // starts as if the input had been silent before. Output position t is finished only once the
    // frame that starts at t - (t mod hop) is complete, so N - 1 samples is the smallest delay
    // that holds for every block boundary; N - hop zeros in the input ring and hop - 1 zeros in
    // the queue make exactly that delay, the queue never runs dry, and every output sample has
    // all its overlapping frames from the first one on.
    void reset() noexcept;

    // Delay of the output behind the input after reset(): N - 1 samples (0 until prepared).
    int getLatencySamples() const;

    // Takes in any number of samples and processes every frame that becomes complete.
    void feed (const std::vector<float>& samples) noexcept;
    void feed (const float* samples, int numSamples) noexcept;

    // Fills all of out from the front of the queue, zero-padded in front when the queue holds
    // fewer samples. Returns how many samples came from the queue; the queue is not changed.
    int getOutSamples (Span<float> out) const noexcept;

    // Drops the first k samples of the queue (all of them when k is at least its length).
    void flushOutSamples (int k) noexcept;

    // Empties the queue.
    void clearOutSamples() noexcept;

    int getNumOutSamples() const { return outCount; }
    // How many more samples complete the next frame.
    int getSamplesUntilNextFrame() const noexcept { return fftSize - inBuf.getNumAvailable(); }
    int getFftSize() const { return fftSize; }
    int getOverlap() const { return overlap; }
    int getHopSize() const { return hopSize; }

    // Stems: up to maxStems further spectra per frame, which the processors fill in processFFT
    // and the engine resynthesises like the main one, each into a queue of its own that runs in
    // step with the main queue (same latency, flushed together). Their storage is sized with
    // the frame size; switching them on and off allocates nothing. A stem switched on starts
    // from silence.
    static constexpr int maxStems = 2;
    void setStemEnabled (int stem, bool enabled) noexcept;
    bool isStemEnabled (int stem) const noexcept { return stems[(size_t) stem].enabled; }
    // The spectrum a processor fills for the current frame (N/2 + 1 bins, zeros to start with),
    // or nullptr while the stem is off.
    std::vector<std::complex<float>>* getStemSpectrum (int stem) noexcept;
    // Like getOutSamples, from the stem's queue.
    int getStemOutSamples (int stem, Span<float> out) const noexcept;

    // Runs the spectrum through every processor, in order.
    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept;

private:
    void makeWindows();
    void clearRings() noexcept;
    void processFrame() noexcept;
    void pushOutSamples (const float* samples, int count) noexcept;
    void writeToQueue (std::vector<float>& queue, const float* samples, int count) const noexcept;
    int readFromQueue (const std::vector<float>& queue, Span<float> out) const noexcept;
    void inverseTransform (const std::vector<std::complex<float>>& frameSpectrum) noexcept;
    void windowAndOverlapAdd (CircularBuffer<float>& ring) noexcept;
    void reserveOutSamples (int capacity);

    std::array<OverlapAddProcessor*, maxProcessors> processors {};
    int numProcessors = 0;
    int fftSize = 0;
    int overlap = 1;
    bool doResynth;

    CircularBuffer<float> inBuf;
    CircularBuffer<float> outBuf;
    std::vector<float> frameBuf;
    std::vector<float> overlapBuf;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> zeroBuf;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow;
    std::vector<float> unitySynthesisWindow;
    bool unityGain = false;

    // Output queue as a ring: outCount samples from outStart on, wrapping at the vector's end.
    std::vector<float> outSamples;
    int outStart = 0;
    int outCount = 0;

    struct Stem
    {
        bool enabled = false;
        std::vector<std::complex<float>> spectrum;
        CircularBuffer<float> ring;   // overlap-add, like outBuf
        std::vector<float> queue;     // indexed like outSamples
    };
    std::array<Stem, maxStems> stems;

    RealFft fft;

    int hopSize = 1;
};
} // namespace vk
