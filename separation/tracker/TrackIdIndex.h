#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk
{
// Track identity -> list index, for the association of one frame: an open-addressing hash
// table whose entries expire all at once when it is cleared (by a generation stamp), so a
// frame costs one insertion per track and no sort. Allocates only in reserve, or in clear
// when a list outgrows every earlier one.
class TrackIdIndex
{
public:
    void reserve (size_t maxEntries);
    // Forgets every entry; room for expectedEntries afterwards.
    void clear (size_t expectedEntries);
    // False, and nothing stored, if the identity is already there.
    bool insert (int64_t id, int index);
    // The index stored for the identity, or -1.
    int find (int64_t id) const;

private:
    struct Slot
    {
        int64_t id = 0;
        int index = 0;
        uint32_t stamp = 0;
    };

    size_t slotOf (int64_t id) const;
    void resize (size_t numSlots); // forgets every entry

    std::vector<Slot> slots;
    std::vector<Slot> rehashScratch;
    uint32_t stamp = 1;
    int shift = 64;
    size_t count = 0; // current entries
};
} // namespace vk
