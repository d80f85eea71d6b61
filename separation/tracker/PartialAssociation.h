#pragma once

#include "dsp/Ring.h"
#include "dsp/ProcessSpec.h"
#include "separation/tracker/Partial.h"
#include "separation/tracker/TrackIdIndex.h"

#include <cstdint>
#include <vector>

namespace vk
{
// Follows partials from frame to frame: links each frame's detections to the tracks of the
// previous frame (the nearest in frequency within a tolerance, PARSHL-style), keeps lost
// tracks as zombies for two frames and gives identities to the new ones.
//
// It holds the last two frames' lists. prepare reserves them for an FFT size; after it a
// frame allocates nothing once the sizes have settled. Audio thread only; never shared.
class PartialAssociation
{
public:
    PartialAssociation() = default;

    // Allocates: the two-frame history and the scratch lists for frames of the ProcessSpec's
    // number of bins. Clears the history.
    void prepare (const ProcessSpec& spec);
    // Forgets the history; storage stays.
    void reset() noexcept;

    // Takes the frame's detections as the newest list (swapped in: the list comes back with
    // the dropped entry's storage and contents).
    void push (std::vector<Partial>* detections);

    // Associates the newest list with the one before it and gives the tracks to output:
    // the associated partials and the lost tracks (new tracks appear from their second frame).
    // The newest list becomes those plus the new tracks, by frequency.
    void associate (std::vector<Partial>* output);

    // The newest list's alive partials; false (and the list untouched) before any frame.
    bool getAlivePartials (std::vector<Partial>* partials) const;

    // Number of lists held (0, 1 or 2) and list i, 0 being the newest; for inspection.
    int getNumHistoryEntries() const { return history.size(); }
    const std::vector<Partial>& getHistoryEntry (int index) const;

    // Largest distance (strictly below it) at which a partial of this frequency is matched.
    float getFreqTolerance (float freq) const;

    // The association pass itself: current takes identities from prevPartials; those left
    // without one go to remaining. current ends up sorted by frequency.
    void associatePartialsPARSHL (const std::vector<Partial>& prevPartials, std::vector<Partial>* current,
                                  std::vector<Partial>* remaining);

private:
    float getDeltaFreqCoeff (int binNum) const;
    // sortByFreq for a list of three runs [0, end1), [end1, end2), [end2, size).
    void sortThreeRunsByFreq (std::vector<Partial>* partials, size_t end1, size_t end2);
    bool hasUniqueTrackIds (const std::vector<Partial>& partials);
    int findPrevSortedIndex (int64_t id) const;
    void associatePassesNaive (std::vector<Partial>* current);
    void associatePassesIndexed (std::vector<Partial>* current);

    int fftSize = 0;

    // The per-frame lists, newest first, at most two: a two-slot ring in place of a
    // double-ended queue, so that pushing a frame copies into storage that is already there.
    Ring<std::vector<Partial>> history;
    const std::vector<Partial> noEntry; // what getHistoryEntry gives beyond the entries held

    // Per-frame scratch: cleared and refilled, never shrunk.
    std::vector<Partial> currentPartials;   // the list being associated
    std::vector<Partial> remainingPartials; // partials left without a track
    std::vector<Partial> prevSorted;        // previous partials by frequency
    std::vector<Partial> associatedPartials;
    std::vector<Partial> mergedPartials;    // output of sortThreeRunsByFreq
    std::vector<int> ownerOf;               // prevSorted index -> index in current, or -1
    TrackIdIndex prevIdIndex;               // id -> prevSorted index
    std::vector<float> tolerances;          // frequency tolerance of each current partial
    std::vector<float> curFreqs, prevFreqs; // packed copies for the association passes
    std::vector<int64_t> curIds, prevIds;
    std::vector<int> takenFrom;             // prevSorted index whose identity a partial took last
    bool indexedAssociation = false;        // the last association ran the indexed passes
};
} // namespace vk
