// The display hand-off: wait-free triple buffer between the audio thread and one reader.

#include "engine/DisplayTap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vk;

namespace
{
// Writes set k: every value of spectrum s is k * 3 + s, and k % 900 + 1 bins.
void writeSet (DisplayTap& tap, int k)
{
    const int numBins = k % 900 + 1;
    for (int s = 0; s < DisplayTap::numSpectra; ++s)
    {
        float* out = tap.getWriteBuffer ((DisplayTap::Spectrum) s);
        for (int i = 0; i < numBins; ++i)
            out[i] = (float) (k * 3 + s);
    }
    tap.publish (numBins);
}

// Which set the three vectors hold, or -1 if they are not one whole set.
int setOf (const std::vector<float>& a, const std::vector<float>& b, const std::vector<float>& c)
{
    if (a.empty() || a.size() != b.size() || a.size() != c.size())
        return -1;
    const int k = (int) a[0] / 3;
    if ((int) a.size() != k % 900 + 1)
        return -1;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != (float) (k * 3) || b[i] != (float) (k * 3 + 1) || c[i] != (float) (k * 3 + 2))
            return -1;
    return k;
}
} // namespace

TEST (DisplayTap, ReadsEachNewSetOnceAndTheNewestFirst)
{
    DisplayTap tap;
    std::vector<float> a, b, c;
    EXPECT_FALSE (tap.read (&a, &b, &c));

    writeSet (tap, 7);
    ASSERT_TRUE (tap.read (&a, &b, &c));
    EXPECT_EQ (setOf (a, b, c), 7);
    EXPECT_FALSE (tap.read (&a, &b, &c));
    EXPECT_EQ (setOf (a, b, c), 7) << "a read with nothing new leaves the vectors alone";

    // Several sets between two reads: the reader gets the last one.
    for (int k = 8; k < 12; ++k)
        writeSet (tap, k);
    ASSERT_TRUE (tap.read (&a, &b, &c));
    EXPECT_EQ (setOf (a, b, c), 11);
    EXPECT_FALSE (tap.read (&a, &b, &c));
}

TEST (DisplayTap, LongSpectraAreCutAndTheFlagIsPlain)
{
    DisplayTap tap;
    EXPECT_FALSE (tap.isActive());
    tap.setActive (true);
    EXPECT_TRUE (tap.isActive());

    tap.publish (DisplayTap::maxBins + 100);
    std::vector<float> a, b, c;
    ASSERT_TRUE (tap.read (&a, &b, &c));
    EXPECT_EQ ((int) a.size(), DisplayTap::maxBins);
    tap.publish (-3);
    ASSERT_TRUE (tap.read (&a, nullptr, nullptr));
    EXPECT_TRUE (a.empty());
}

// A writer publishing as fast as it can against a reader reading as fast as it can: every set
// read is whole and sets never go backwards. Under ThreadSanitizer this is also the race check.
TEST (DisplayTap, ConcurrentWriterAndReaderNeverTear)
{
    DisplayTap tap;
    constexpr int numSets = 20000;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int k = 1; k <= numSets; ++k)
            writeSet (tap, k);
        done = true;
    });

    std::vector<float> a, b, c;
    int last = 0, reads = 0, torn = 0, backwards = 0;
    for (;;)
    {
        const bool finished = done.load();
        if (tap.read (&a, &b, &c))
        {
            const int k = setOf (a, b, c);
            torn += k < 0 ? 1 : 0;
            backwards += k >= 0 && k <= last ? 1 : 0;
            last = std::max (last, k);
            ++reads;
        }
        else if (finished)
        {
            break;
        }
    }
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_GT (reads, 0);
    EXPECT_EQ (last, numSets) << "the last set published is the last one read";
}
