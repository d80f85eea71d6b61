#pragma once

#include <algorithm>
#include <vector>

namespace vk
{
// A fixed number of slots used as a ring: pushing takes the slot after the newest, dropping the
// oldest when every slot is in use, and hands it back with whatever it held, so a slot that owns
// storage (a frame's vector) is reused in place and a frame allocates nothing. Slots are reached
// by age: from the oldest (operator[]) or from the newest (ago).
//
// allocate sizes the ring (preparing thread); everything else allocates nothing.
template <typename T>
class Ring
{
public:
    // Allocates: numSlots slots, each a copy of prototype; the ring is empty.
    void allocate (int numSlots, const T& prototype = T {})
    {
        slots.assign ((size_t) std::max (0, numSlots), prototype);
        clear();
    }

    // Forgets the content; the slots keep their storage.
    void clear() noexcept
    {
        first = 0;
        count = 0;
    }

    int capacity() const noexcept { return (int) slots.size(); }
    int size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    bool full() const noexcept { return count == capacity(); }

    // The slot after the newest, now the newest; the oldest is dropped if the ring was full.
    // Not for a ring without slots.
    T& push() noexcept
    {
        if (full())
            first = next (first);
        else
            ++count;
        return ago (0);
    }

    // Slot i counted from the oldest (0) to the newest (size() - 1).
    T& operator[] (int i) noexcept { return slots[(size_t) index (i)]; }
    const T& operator[] (int i) const noexcept { return slots[(size_t) index (i)]; }

    // Slot i counted from the newest (0) back.
    T& ago (int i) noexcept { return (*this)[count - 1 - i]; }
    const T& ago (int i) const noexcept { return (*this)[count - 1 - i]; }

    // Every slot, in use or not, in storage order (to fill or size them all).
    std::vector<T>& allSlots() noexcept { return slots; }
    const std::vector<T>& allSlots() const noexcept { return slots; }

private:
    int next (int i) const noexcept { return i + 1 == capacity() ? 0 : i + 1; }
    int index (int i) const noexcept
    {
        const int j = first + i;
        return j >= capacity() ? j - capacity() : j;
    }

    std::vector<T> slots;
    int first = 0;
    int count = 0;
};
} // namespace vk
