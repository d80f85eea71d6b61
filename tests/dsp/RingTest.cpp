#include "dsp/Ring.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vk;

// Pushing past the capacity drops the oldest; both ways of counting age agree at every fill.
TEST (Ring, KeepsTheNewestSlotsInOrder)
{
    Ring<int> ring;
    ring.allocate (3);
    EXPECT_TRUE (ring.empty());

    for (int value = 1; value <= 7; ++value)
    {
        ring.push() = value;
        const int held = std::min (value, 3);
        ASSERT_EQ (ring.size(), held);
        EXPECT_EQ (ring.full(), value >= 3);
        for (int i = 0; i < held; ++i)
        {
            EXPECT_EQ (ring.ago (i), value - i) << "after " << value << ", " << i << " ago";
            EXPECT_EQ (ring[i], value - held + 1 + i) << "after " << value << ", slot " << i;
        }
    }

    ring.clear();
    EXPECT_TRUE (ring.empty());
    ring.push() = 9;
    EXPECT_EQ (ring.ago (0), 9);
    EXPECT_EQ (ring.size(), 1);
}

// A pushed slot comes back with what it held: storage is reused, not rebuilt.
TEST (Ring, ReusesTheStorageOfItsSlots)
{
    Ring<std::vector<float>> ring;
    ring.allocate (2, std::vector<float> (64, 0.0f));
    std::vector<const float*> storage;
    for (auto& slot : ring.allSlots())
        storage.push_back (slot.data());

    for (int frame = 0; frame < 5; ++frame)
    {
        auto& slot = ring.push();
        ASSERT_EQ (slot.size(), 64u);
        EXPECT_EQ (slot.data(), storage[(size_t) (frame % 2)]) << "frame " << frame;
        slot[0] = (float) frame;
    }
    EXPECT_EQ (ring.ago (0)[0], 4.0f);
    EXPECT_EQ (ring.ago (1)[0], 3.0f);
}

// Frames copied into settled slots of their own length allocate nothing, full or filling.
TEST (Ring, SettledPushesAllocateNothing)
{
    const std::vector<float> frame (256, 1.0f);
    Ring<std::vector<float>> ring;
    ring.allocate (4, std::vector<float> (256, 0.0f));
    EXPECT_EQ (vktest::countAllocationsOf ([&] { for (int i = 0; i < 50; ++i) ring.push() = frame; }), 0);
    ring.clear();
    EXPECT_EQ (vktest::countAllocationsOf ([&] { ring.push() = frame; ring.push() = frame; }), 0);
}
