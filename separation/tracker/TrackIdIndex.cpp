#include "separation/tracker/TrackIdIndex.h"

namespace vk
{
namespace
{
// At most half full, so that probe runs stay short.
size_t slotsFor (size_t entries)
{
    size_t n = 16;
    while (n < 2 * entries)
        n *= 2;
    return n;
}
} // namespace

void TrackIdIndex::reserve (size_t maxEntries)
{
    const size_t n = slotsFor (maxEntries);
    if (n > slots.size())
        resize (n);
}

void TrackIdIndex::clear (size_t expectedEntries)
{
    count = 0;
    const size_t n = slotsFor (expectedEntries);
    if (n > slots.size())
    {
        resize (n);
        return;
    }

    if (++stamp == 0)
    {
        // The stamp wrapped: old entries could look current again.
        for (auto& s : slots)
            s.stamp = 0;
        stamp = 1;
    }
}

void TrackIdIndex::resize (size_t numSlots)
{
    slots.assign (numSlots, Slot {});
    stamp = 1;
    count = 0;
    shift = 64;
    for (size_t n = numSlots; n > 1; n /= 2)
        --shift;
}

size_t TrackIdIndex::slotOf (int64_t id) const
{
    // Fibonacci hashing: the identities are consecutive counts, which this spreads evenly.
    return (size_t) (((uint64_t) id * 0x9E3779B97F4A7C15ull) >> shift);
}

bool TrackIdIndex::insert (int64_t id, int index)
{
    if (slots.empty())
        resize (slotsFor (1));

    // More entries than announced: grow and put the current ones back (allocates).
    if (2 * (count + 1) > slots.size())
    {
        rehashScratch.clear();
        for (const auto& s : slots)
            if (s.stamp == stamp)
                rehashScratch.push_back (s);
        resize (2 * slots.size());
        for (const auto& s : rehashScratch)
            insert (s.id, s.index);
    }

    const size_t mask = slots.size() - 1;
    for (size_t i = slotOf (id);; i = (i + 1) & mask)
    {
        auto& s = slots[i];
        if (s.stamp != stamp)
        {
            s = { id, index, stamp };
            ++count;
            return true;
        }
        if (s.id == id)
            return false;
    }
}

int TrackIdIndex::find (int64_t id) const
{
    if (slots.empty())
        return -1;

    const size_t mask = slots.size() - 1;
    for (size_t i = slotOf (id);; i = (i + 1) & mask)
    {
        const auto& s = slots[i];
        if (s.stamp != stamp)
            return -1;
        if (s.id == id)
            return s.index;
    }
}
} // namespace vk
