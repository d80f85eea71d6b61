#pragma once

#include "dsp/ProcessSpec.h"
#include "dsp/Ring.h"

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
        std::vector<float> harmonicPower; // |X m|^2
        std::vector<float> ketraPower; // |X - X m|^2
        int size = 0;
    };

    // Allocates nothing: prepare sizes the history.
    explicit WienerSoftMasking (int historySize = 8);

    // Records the frame and its mask, replaces the frame by the centred frame of the history
    // and writes the two soft-masked parts of it. second may be null.
    void processCentered (std::vector<std::complex<float>>* frame, const std::vector<float>& mask,
                          std::vector<std::complex<float>>* first, std::vector<std::complex<float>>* second) noexcept;

    // Hann-weighted average of the recorded powers over the history.
    void computeSigma2 (std::vector<std::complex<float>>* harmonic, std::vector<std::complex<float>>* ketra);

    // Delay of the returned frame, in samples.
    int getLatency() const;

    // Empties the history without freeing it: the next frame refills every line.
    void reset() noexcept;

    // Allocates: the ProcessSpec's frame size and overlap; the history is emptied and sized for them.
    void prepare (const ProcessSpec& spec);

    void setHistorySize (int size);
    int getHistorySize() const { return historySize; }

    // Number of lines held at the moment (0 after an emptying).
    int getNumHistoryLines() const { return lines.size(); }

private:
    void allocateHistory();
    void clearHistory() noexcept;
    // Copies the frame into the oldest line and returns it; after an emptying every line
    // takes the frame, and refilled is set.
    HistoryLine& recordFrame (const std::vector<std::complex<float>>& frame, bool* refilled);
    void computePowers (HistoryLine* line, const std::vector<float>& mask) const;
    // The Hann-weighted power averages into sigmaHarmonic and sigmaKetra.
    void averagePowers();

    int bufferSize = 0;
    int overlapping = 1;
    int historySize;
    // Lines written in place: recording a frame copies it once and nothing else.
    Ring<HistoryLine> lines;
    std::vector<float> window;
    // Real powers: the imaginary parts were always zero.
    std::vector<float> sigmaHarmonic;
    std::vector<float> sigmaKetra;
};
} // namespace vk
