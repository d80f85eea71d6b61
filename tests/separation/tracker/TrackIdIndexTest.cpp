// The association's identity index against a std::map model: insertions with repeats,
// look-ups of present and absent identities, clears, growth beyond the announced size.

#include "separation/tracker/TrackIdIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace vk;

TEST (TrackIdIndex, MatchesAMapModelAcrossClearsAndGrowth)
{
    const uint32_t seed = 5;
    std::mt19937 rng (seed);
    TrackIdIndex index;
    index.reserve (8);

    int64_t nextId = 1000;
    for (int frame = 0; frame < 300; ++frame)
    {
        // Consecutive identities (as the tracker's counter gives them) and random old ones.
        const size_t announced = rng() % 40;
        const size_t inserted = announced + (frame % 7 == 0 ? 50 : 0);
        index.clear (announced);
        std::map<int64_t, int> model;
        for (size_t k = 0; k < inserted; ++k)
        {
            const int64_t id = (rng() % 4 == 0) ? (int64_t) (rng() % 2000) : nextId++;
            const bool fresh = model.find (id) == model.end();
            ASSERT_EQ (index.insert (id, (int) k), fresh) << "frame " << frame << " seed " << seed;
            if (fresh)
                model[id] = (int) k;
        }
        for (int64_t id = 0; id < nextId; id += 3)
        {
            const auto it = model.find (id);
            ASSERT_EQ (index.find (id), it == model.end() ? -1 : it->second) << "frame " << frame << " id " << id;
        }
    }
}

TEST (TrackIdIndex, EmptyAndClearedIndexFindsNothing)
{
    TrackIdIndex index;
    EXPECT_EQ (index.find (3), -1);
    EXPECT_TRUE (index.insert (3, 7));
    EXPECT_FALSE (index.insert (3, 8));
    EXPECT_EQ (index.find (3), 7);
    index.clear (1);
    EXPECT_EQ (index.find (3), -1);
    EXPECT_TRUE (index.insert (-1, 2));
    EXPECT_EQ (index.find (-1), 2);
}
