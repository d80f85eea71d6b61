#pragma once

#include "dsp/Ring.h"
#include "dsp/ProcessSpec.h"
#include "separation/tracker/Partial.h"

#include <vector>

namespace vk
{
// Splits a frame on the tracker's analysis axis into two envelopes: the harmonic one is the
// frame inside the alive partials' spans; the ketra one is the rest, its gaps interpolated,
// short-lived islands removed and smoothed over time.
//
// prepare reserves the envelopes and the island history for an FFT size; after it a frame
// allocates nothing once the sizes have settled. Audio thread only; never shared.
class PartialEnvelopes
{
public:
    PartialEnvelopes() = default;

    // Allocates: storage for frames of the ProcessSpec's number of bins. Clears the history.
    void prepare (const ProcessSpec& spec);
    // Forgets the island history and the smoothing memory; storage stays.
    void reset() noexcept;

    // split, then the ketra envelope's time smoothing.
    void extract (const std::vector<float>& frame, const std::vector<Partial>& alivePartials);
    // The two envelopes of the frame alone: everything of extract but the smoothing.
    void split (const std::vector<float>& frame, const std::vector<Partial>& alivePartials);

    const std::vector<float>& getHarmonicEnvelope() const noexcept { return harmonicEnvelope; }
    const std::vector<float>& getKetraEnvelope() const noexcept { return ketraEnvelope; }

    // Steps of split. keepOnlyPartials zeroes data outside the partials' spans.
    void keepOnlyPartials (const std::vector<Partial>& partials, std::vector<float>* data);
    // Zeroes each island (a run above a tiny level not starting at point 0) that none of the
    // last frames had any of; the first frames only fill the history.
    void removeIslands (std::vector<float>* ketra);
    // Blends with the previous frame's result (the first frame, or one of another length,
    // passes unchanged) and remembers the result.
    void timeSmooth (std::vector<float>* ketra);

    // The last frames' ketra envelopes before island removal, oldest first.
    const Ring<std::vector<float>>& getIslandHistory() const noexcept { return islandHistory; }

private:
    static constexpr int islandHistoryLength = 4;
    static constexpr float timeSmoothCoeff = 0.5f;

    std::vector<float> harmonicEnvelope;
    std::vector<float> ketraEnvelope;
    Ring<std::vector<float>> islandHistory;
    std::vector<float> timeSmoothPrev;
    std::vector<float> keepScratch; // result of keepOnlyPartials
    std::vector<float> ketraCopy;   // the envelope before island removal
};
} // namespace vk
