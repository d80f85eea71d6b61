// A partial's defaults, orderings and identities.

#include "separation/tracker/Partial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using namespace vk;

TEST (Partial, DefaultsAndOrderings)
{
    Partial p;
    EXPECT_EQ (p.id, -1);
    EXPECT_EQ (p.state, Partial::State::alive);
    EXPECT_FALSE (p.wasAlive);
    EXPECT_EQ (p.age, 0);
    EXPECT_EQ (p.zombieAge, 0);
    EXPECT_EQ (p.peakIndex, 0);
    EXPECT_EQ (p.freq, 0.0f);

    Partial a, b;
    a.freq = 0.1f; b.freq = 0.2f;
    a.amp = 0.9f;  b.amp = 0.3f;
    a.id = 7;      b.id = 3;
    EXPECT_TRUE (Partial::freqLess (a, b));
    EXPECT_FALSE (Partial::freqLess (b, a));
    EXPECT_TRUE (Partial::ampLess (b, a));
    EXPECT_TRUE (Partial::idLess (b, a));
    EXPECT_FALSE (Partial::freqLess (a, a)); // strict
}

TEST (Partial, IdentitiesAreUniqueAcrossThreads)
{
    // The counter is shared by every tracker of the process, and hosts run instances on
    // several threads: no identity may be handed out twice.
    constexpr int perThread = 20000;
    std::vector<int64_t> ids[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
    {
        ids[t].reserve (perThread);
        threads[t] = std::thread ([&ids, t] {
            for (int i = 0; i < perThread; ++i)
            {
                Partial p;
                p.genNewId();
                ids[t].push_back (p.id);
            }
        });
    }
    for (auto& th : threads)
        th.join();

    std::vector<int64_t> all (ids[0]);
    all.insert (all.end(), ids[1].begin(), ids[1].end());
    std::sort (all.begin(), all.end());
    EXPECT_TRUE (std::adjacent_find (all.begin(), all.end()) == all.end());

    // Each thread sees its own identities increase, and the next one follows all of them.
    for (const auto& v : ids)
        EXPECT_TRUE (std::is_sorted (v.begin(), v.end()));
    Partial next;
    next.genNewId();
    EXPECT_GT (next.id, all.back());
}

