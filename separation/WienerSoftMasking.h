#pragma once

#include "separation/VornQueue.h"

#include <complex>
#include <vector>

namespace vk
{
// Wiener soft masking over a short history of frames ("Smart Resynth").
//
// Each call records a frame with the power of its masked part and of the remainder, averages
// both powers over the history with Hann weights and returns the frame from the middle of
// the history, split by the gain s1 / (s1 + s2). The returned frame is therefore delayed by
// getLatency() samples. Audio thread only; once the history is full and the frame length is
// settled, a call allocates nothing (lines are overwritten in place, working vectors keep
// their capacity).
class WienerSoftMasking
{
public:
    // One frame of the history.
    class HistoryLine
    {
    public:
        HistoryLine() = default;

        HistoryLine (const HistoryLine&) = default;
        HistoryLine& operator= (const HistoryLine&) = default;

        void resize (int n);
        int getSize() const { return size; }

        std::vector<std::complex<float>> frame;
        std::vector<std::complex<float>> harmoPower; // |X m|^2 in the real part
        std::vector<std::complex<float>> noisePower; // |X - X m|^2 in the real part
        int size = 0;
    };

    // Allocates the history for frames of bufferSize / 2 + 1 bins.
    WienerSoftMasking (int bufferSize, int overlapping, int historySize);

    // Records the frame and its mask, replaces the frame by the centred frame of the history
    // and, while processing is enabled, writes the two soft-masked parts of it. second may be null.
    void processCentered (std::vector<std::complex<float>>* frame, const std::vector<float>& mask,
                          std::vector<std::complex<float>>* first, std::vector<std::complex<float>>* second) noexcept;

    // Hann-weighted average of the recorded powers over the history.
    void computeSigma2 (std::vector<std::complex<float>>* harmo, std::vector<std::complex<float>>* noise);

    // Delay of the returned frame, in samples.
    int getLatency() const;

    // Empties the history without freeing it: the next frame refills every line.
    void reset();

    // Allocates: a new frame size and overlap; the history is emptied and sized for them.
    void prepare (int bufferSize, int overlapping);

    // Allocates, like prepare.
    void setHistorySize (int size);
    int getHistorySize() const { return historySize; }

    void setProcessingEnabled (bool enabled) { processingEnabled = enabled; }
    bool isProcessingEnabled() const { return processingEnabled; }

    // Number of lines held at the moment (0 after an emptying).
    int getNumHistoryLines() const { return primed ? history.size() : 0; }

private:
    void allocateHistory();
    void clearHistory();
    void recordCurrentLine();
    const std::vector<float>& maskForFrame (const std::vector<float>& mask, int numBins);

    int bufferSize;
    int overlapping;
    int historySize;
    // Always historySize lines, allocated once; until the first frame after an emptying has
    // been copied into all of them (primed), they hold nothing that counts.
    vorn_queue<HistoryLine> history;
    bool primed = false;
    std::vector<float> window;
    bool processingEnabled = true;
    HistoryLine currentLine;
    std::vector<std::complex<float>> sigma2Harmo;
    std::vector<std::complex<float>> sigma2Noise;
    std::vector<std::complex<float>> sumHarmo;
    std::vector<std::complex<float>> sumNoise;
    std::vector<std::complex<float>> softMask;
    std::vector<float> paddedMask; // only used when a caller hands in a mask shorter than the frame
};
} // namespace vk
