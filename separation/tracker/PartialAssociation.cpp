#include "separation/tracker/PartialAssociation.h"


#include <algorithm>
#include <climits>
#include <cmath>

namespace vk
{
namespace
{
constexpr double baseFreqTolerance = 0.01;
constexpr int64_t noId = Partial::noId;
} // namespace

//==============================================================================
void PartialAssociation::prepare (const ProcessSpec& spec)
{
    fftSize = spec.frameSize;

    // As the detection's bound (fewer than n/2 peaks in n points); a tracked list adds the
    // zombie copies of lost tracks, which the same bound covers in practice. A list that
    // ever needs more keeps what it grew to.
    const int numValues = std::max (0, fftSize / 2 + 1);
    const size_t maxPartials = (size_t) (numValues / 2 + 2);

    if (history.capacity() != 2)
        history.allocate (2);
    reset();
    for (auto& entry : history.allSlots())
        entry.reserve (maxPartials);
    for (auto* list : { &currentPartials, &prevSorted, &remainingPartials, &associatedPartials, &mergedPartials })
        list->reserve (maxPartials);

    ownerOf.reserve (maxPartials);
    prevIdIndex.reserve (maxPartials);
    tolerances.reserve (maxPartials);
    for (auto* v : { &curFreqs, &prevFreqs })
        v->reserve (maxPartials);
    for (auto* v : { &curIds, &prevIds })
        v->reserve (maxPartials);
    takenFrom.reserve (maxPartials);
}

void PartialAssociation::reset() noexcept
{
    for (auto& entry : history.allSlots())
        entry.clear();
    history.clear();
}

void PartialAssociation::push (std::vector<Partial>* detections)
{
    // The older of two entries is dropped: its slot takes the list.
    history.push().swap (*detections);
}

const std::vector<Partial>& PartialAssociation::getHistoryEntry (int index) const
{
    if (index < 0 || index >= history.size())
        return noEntry;
    return history.ago (index);
}

float PartialAssociation::getDeltaFreqCoeff (int binNum) const
{
    return (float) (1.0 - 0.75 * binNum / (fftSize * 0.5));
}

float PartialAssociation::getFreqTolerance (float freq) const
{
    // The limits only keep absurd frequencies from overflowing the bin index.
    float position = (float) fftSize * freq * 0.5f;
    if (! (position > -1.0e9f))
        position = -1.0e9f;
    if (! (position < 1.0e9f))
        position = 1.0e9f;
    const int bin = (int) position;
    return (float) (baseFreqTolerance * getDeltaFreqCoeff (bin));
}

//==============================================================================
void PartialAssociation::associate (std::vector<Partial>* partials)
{
    partials->clear();

    if (history.empty())
        return;

    if (history.size() == 1)
    {
        // First frame after a reset: every detection starts a track, none is output yet.
        for (auto& p : history.ago (0))
            p.genNewId();
        return;
    }

    const auto& prev = getHistoryEntry (1);
    currentPartials = getHistoryEntry (0);
    remainingPartials.clear();
    associatePartialsPARSHL (prev, &currentPartials, &remainingPartials);
    const size_t associatedEnd = currentPartials.size();

    // Lost tracks. With the indexed association, whether a previous partial's identity is
    // carried by the associated list is its ownership record; a copy appended below carries
    // the identity of its own previous partial, so among them only -1 can repeat. The
    // previous list is kept in frequency order, so prevSorted[i] is almost always prev[i].
    bool unownedCopyAppended = false;
    for (size_t i = 0; i < prev.size(); ++i)
    {
        const Partial& p = prev[i];
        bool carried = false;
        if (indexedAssociation)
        {
            if (p.id == noId)
                carried = unownedCopyAppended;
            else
            {
                const int pi = prevSorted[i].id == p.id ? (int) i : findPrevSortedIndex (p.id);
                carried = ownerOf[(size_t) pi] != -1;
            }
        }
        else
        {
            for (const auto& c : currentPartials)
            {
                if (c.id == p.id)
                {
                    carried = true;
                    break;
                }
            }
        }

        if (carried || p.state == Partial::State::dead)
            continue;

        Partial copy = p;
        if (p.state == Partial::State::alive)
        {
            copy.state = Partial::State::zombie;
            copy.zombieAge = 0;
        }
        else
        {
            copy.zombieAge = p.zombieAge + 1;
            copy.state = copy.zombieAge >= 2 ? Partial::State::dead : Partial::State::zombie;
        }
        copy.predictedFreq = copy.kalmanFilter.updateEstimate (copy.freq);
        currentPartials.push_back (copy);
        unownedCopyAppended = unownedCopyAppended || copy.id == noId;
    }

    *partials = currentPartials;
    const size_t lostEnd = currentPartials.size();

    // Newborn tracks reach the output from the next frame on, if associated then.
    for (auto& r : remainingPartials)
    {
        r.genNewId();
        currentPartials.push_back (r);
    }

    sortThreeRunsByFreq (&currentPartials, associatedEnd, lostEnd);
    history.ago (0).swap (currentPartials);
}

void PartialAssociation::sortThreeRunsByFreq (std::vector<Partial>* partials, size_t end1, size_t end2)
{
    // The list is the associated partials, the lost tracks and the newborns, each run in
    // frequency order when it comes from sorted lists: merging the runs replaces a sort of
    // some hundred large records on noisy frames. Without equal frequencies the sorted
    // order is unique, so the merge gives what the sort gave; with ties (or runs out of
    // order) the sort decides, as before.
    auto& list = *partials;
    const auto less = Partial::freqLess;
    const auto strictlyIncreasing = [&list, less] (size_t begin, size_t end) {
        for (size_t i = begin + 1; i < end; ++i)
            if (! less (list[i - 1], list[i]))
                return false;
        return true;
    };

    const size_t n = list.size();
    if (! (strictlyIncreasing (0, end1) && strictlyIncreasing (end1, end2) && strictlyIncreasing (end2, n)))
    {
        Partial::sortByFreq (partials);
        return;
    }

    mergedPartials.clear();
    size_t a = 0, b = end1, c = end2;
    while (mergedPartials.size() < n)
    {
        // The smallest head of the three runs; a tie sends the whole list to the sort.
        const Partial* best = nullptr;
        size_t* from = nullptr;
        for (auto [index, end] : { std::pair<size_t*, size_t> { &a, end1 }, { &b, end2 }, { &c, n } })
        {
            if (*index >= end)
                continue;
            const Partial& candidate = list[*index];
            if (best != nullptr && ! less (candidate, *best) && ! less (*best, candidate))
            {
                Partial::sortByFreq (partials);
                return;
            }
            if (best == nullptr || less (candidate, *best))
            {
                best = &candidate;
                from = index;
            }
        }
        mergedPartials.push_back (*best);
        ++*from;
    }
    list.swap (mergedPartials);
}

//==============================================================================
void PartialAssociation::associatePartialsPARSHL (const std::vector<Partial>& prevPartials,
                                              std::vector<Partial>* current,
                                              std::vector<Partial>* remaining)
{
    auto& cur = *current;
    Partial::sortByFreq (&cur);
    prevSorted = prevPartials;
    Partial::sortByFreq (&prevSorted);

    indexedAssociation = hasUniqueTrackIds (cur);
    if (! prevSorted.empty())
    {
        if (indexedAssociation)
            associatePassesIndexed (&cur);
        else
            associatePassesNaive (&cur);
    }

    associatedPartials.clear();
    remaining->clear();
    for (auto& c : cur)
    {
        if (c.id == noId)
        {
            remaining->push_back (c);
            continue;
        }

        c.age += 1;
        c.state = Partial::State::alive;
        c.wasAlive = true;
        c.predictedFreq = c.kalmanFilter.updateEstimate (c.freq);
        associatedPartials.push_back (c);
    }

    // Swapped, not copied: both lists keep their storage for the next frame.
    cur.swap (associatedPartials);
}

bool PartialAssociation::hasUniqueTrackIds (const std::vector<Partial>& cur)
{
    // The indexed passes need each identity of prevSorted once, and carried by at most one
    // current partial. Then "the current partial that carries p's id" is ownerOf[p] at any
    // moment, since a track changes hands only by giving its identity back.
    prevIdIndex.clear (prevSorted.size());
    for (size_t i = 0; i < prevSorted.size(); ++i)
        if (prevSorted[i].id != noId && ! prevIdIndex.insert (prevSorted[i].id, (int) i))
            return false;

    ownerOf.assign (prevSorted.size(), -1);
    for (size_t ci = 0; ci < cur.size(); ++ci)
    {
        const int64_t id = cur[ci].id;
        if (id == noId)
            continue;

        const int pi = findPrevSortedIndex (id);
        if (pi < 0)
            continue;
        if (ownerOf[(size_t) pi] != -1)
            return false;
        ownerOf[(size_t) pi] = (int) ci;
    }
    return true;
}

int PartialAssociation::findPrevSortedIndex (int64_t id) const
{
    return prevIdIndex.find (id);
}

void PartialAssociation::associatePassesIndexed (std::vector<Partial>* current)
{
    auto& cur = *current;
    const int numCurrent = (int) cur.size();

    tolerances.clear();
    float maxTolerance = 0.0f;
    for (const auto& c : cur)
    {
        tolerances.push_back (getFreqTolerance (c.freq));
        maxTolerance = std::max (maxTolerance, tolerances.back());
    }
    if (! (maxTolerance > 0.0f))
        return;

    // Only current partials nearer than the largest tolerance can match: the float distance
    // rounds monotonically, so one at an exact distance of maxTolerance or more never passes
    // the test. The small widening covers the rounding of the window bounds.
    const double window = maxTolerance * (1.0 + 1e-6);

    // The passes read only frequencies and identities: they run on packed copies of those
    // (a partial record is 120 bytes), and each current partial remembers the previous
    // partial it took its identity from last, whose age and filter it gets at the end.
    const int numPrev = (int) prevSorted.size();
    curFreqs.resize ((size_t) numCurrent);
    curIds.resize ((size_t) numCurrent);
    takenFrom.assign ((size_t) numCurrent, -1);
    for (int ci = 0; ci < numCurrent; ++ci)
    {
        curFreqs[(size_t) ci] = cur[(size_t) ci].freq;
        curIds[(size_t) ci] = cur[(size_t) ci].id;
    }
    prevFreqs.resize ((size_t) numPrev);
    prevIds.resize ((size_t) numPrev);
    for (int pi = 0; pi < numPrev; ++pi)
    {
        prevFreqs[(size_t) pi] = prevSorted[(size_t) pi].freq;
        prevIds[(size_t) pi] = prevSorted[(size_t) pi].id;
    }

    const float* cf = curFreqs.data();
    int64_t* cid = curIds.data();
    const float* tol = tolerances.data();
    bool changed = true;
    while (changed)
    {
        changed = false;
        int first = 0;
        for (int pi = 0; pi < numPrev; ++pi)
        {
            const int64_t pid = prevIds[(size_t) pi];
            if (pid == noId)
                continue;

            const float pf = prevFreqs[(size_t) pi];
            const double lo = (double) pf - window;
            const double hi = (double) pf + window;
            while (first < numCurrent && (double) cf[first] < lo)
                ++first;

            for (int ci = first; ci < numCurrent && (double) cf[ci] <= hi; ++ci)
            {
                if (cid[ci] != noId)
                    continue;

                const float d = std::fabs (pf - cf[ci]);
                if (! (tol[ci] > d))
                    continue;

                const int owner = ownerOf[(size_t) pi];
                if (owner != -1 && ! (std::fabs (pf - cf[owner]) > d))
                    continue;

                cid[ci] = pid;
                takenFrom[(size_t) ci] = pi;
                if (owner != -1)
                    cid[owner] = noId;
                ownerOf[(size_t) pi] = ci;
                changed = true;
            }
        }
    }

    for (int ci = 0; ci < numCurrent; ++ci)
    {
        auto& c = cur[(size_t) ci];
        c.id = cid[ci];
        const int pi = takenFrom[(size_t) ci];
        if (pi >= 0)
        {
            c.age = prevSorted[(size_t) pi].age;
            c.kalmanFilter = prevSorted[(size_t) pi].kalmanFilter;
        }
    }
}

void PartialAssociation::associatePassesNaive (std::vector<Partial>* current)
{
    // Reached only with previous or current lists that repeat an identity, which this class
    // never builds. Such lists may never settle, hence the cap on the passes.
    auto& cur = *current;
    const int64_t maxPasses = ((int64_t) prevSorted.size() + 1) * ((int64_t) cur.size() + 1) + 1;

    bool changed = true;
    for (int64_t pass = 0; changed && pass < maxPasses; ++pass)
    {
        changed = false;
        for (const auto& p : prevSorted)
        {
            if (p.id == noId)
                continue;

            for (auto& c : cur)
            {
                if (c.id != noId)
                    continue;

                const float d = std::fabs (p.freq - c.freq);
                if (! (getFreqTolerance (c.freq) > d))
                    continue;

                Partial* owner = nullptr;
                for (auto& o : cur)
                {
                    if (o.id == p.id)
                    {
                        owner = &o;
                        break;
                    }
                }

                if (owner != nullptr && ! (std::fabs (p.freq - owner->freq) > d))
                    continue;

                c.id = p.id;
                c.age = p.age;
                c.kalmanFilter = p.kalmanFilter;
                if (owner != nullptr)
                    owner->id = noId;
                changed = true;
            }
        }
    }
}

//==============================================================================
bool PartialAssociation::getAlivePartials (std::vector<Partial>* partials) const
{
    if (history.empty())
        return false;

    partials->clear();
    for (const auto& p : getHistoryEntry (0))
        if (p.state == Partial::State::alive)
            partials->push_back (p);
    return true;
}
} // namespace vk
