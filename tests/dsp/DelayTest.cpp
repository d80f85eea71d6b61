/*
 * Checks the Delay line against fixed expected outputs and against ReferenceDelay, a queue model
 * of the same behaviour. Each test builds a Delay with a starting length and calls prepare. It
 * then feeds samples one at a time through processSample (via runRamp) or as a block through
 * processSamples, calling setDelay, reset or prepare between runs. Together these cover
 * lengthening, shortening, rounding of fractional, negative and NaN lengths, and clearing. The
 * random test drives both models from one seed and reports the seed and round on the first
 * mismatch.
 */
#include "dsp/Delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

using namespace vk;

namespace
{
// The delay line's behaviour written the slow, obvious way: the samples waiting to come out
// in a queue. Lengthening repeats the newest sample held, which is the last one that came out
// when nothing waits.
class ReferenceDelay
{
public:
    // The queue starts with d zeros, so the first d outputs are silence and its size always equals
    // the current delay.
    explicit ReferenceDelay (int d) : waiting ((size_t) d, 0.0f) {}

    // Pushing before popping lets a delay of 0 return x at once.
    float process (float x)
    {
        waiting.push_back (x);
        lastOut = waiting.front();
        waiting.pop_front();
        return lastOut;
    }

    void setDelay (int d)
    {
        // After inputs 1…10 at D = 4 the queue holds 7, 8, 9, 10. setDelay(6) appends 10 twice,
        // giving 7, 8, 9, 10, 10, 10, while setDelay(2) drops 9 and 10 from the back. With an
        // empty queue, the last output stands in for the newest input.
        const float newest = waiting.empty() ? lastOut : waiting.back();
        while ((int) waiting.size() < d)
            waiting.push_back (newest);
        while ((int) waiting.size() > d)
            waiting.pop_back();
    }

private:
    std::deque<float> waiting;
    // Only read when growing from an empty queue, where it equals the last input.
    float lastOut = 0.0f;
};

// Feeds first…last inclusive, so each output shows which input it came from.
std::vector<float> runRamp (Delay& delay, int first, int last)
{
    std::vector<float> out;
    for (int i = first; i <= last; ++i)
        out.push_back (delay.processSample ((float) i));
    return out;
}
} // namespace

TEST (Delay, ImpulseComesOutAfterTheDelay)
{
    Delay delay (1536.0f);
    delay.prepare (64);
    std::vector<float> x (4096, 0.0f);
    x[0] = 1.0f;
    delay.processSamples (x);
    // The impulse at 0 must reappear at index 1536 only, although the delay is far larger than the
    // 64 passed to prepare.
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ (x[n], n == 1536 ? 1.0f : 0.0f) << n;
}

TEST (Delay, ZeroDelayPassesThrough)
{
    Delay delay (0.0f);
    delay.prepare (64);
    for (float x : { 0.5f, -1.0f, 3.0f })
        EXPECT_EQ (delay.processSample (x), x);
}

// D = 4 fed 1, 2, 3, ...; after the input 10 the delay changes.
TEST (Delay, ChangesWhileRunningRepeatOrSkipTheMostRecentInputs)
{
    // Each case starts from a fresh line of length 4, so the ten outputs before the change are
    // always the same.
    struct Case
    {
        float newDelay;
        std::vector<float> outputFrom11To16;
    };
    const Case cases[] = {
        { 6.0f, { 7, 8, 9, 10, 10, 10 } }, // lengthened: 10 comes out twice more
        { 2.0f, { 7, 8, 11, 12, 13, 14 } }, // shortened: 9 and 10 are skipped
        { 4.0f, { 7, 8, 9, 10, 11, 12 } },  // same length: untouched
        { 0.0f, { 11, 12, 13, 14, 15, 16 } },
        { 5.6f, { 7, 8, 9, 10, 10, 10 } },  // rounded to 6
        { 4.4f, { 7, 8, 9, 10, 11, 12 } },  // rounded to 4
    };

    for (const auto& c : cases)
    {
        Delay delay (4.0f);
        delay.prepare (64);
        const auto before = runRamp (delay, 1, 10);
        // Four zeros, then input k comes out at input k + 4.
        EXPECT_EQ (before, (std::vector<float> { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6 }));
        delay.setDelay (c.newDelay);
        EXPECT_EQ (runRamp (delay, 11, 16), c.outputFrom11To16) << "new delay " << c.newDelay;
    }

    // Then on, the line lags by the new delay: 6 after lengthening, 2 after shortening.
    Delay longer (4.0f);
    longer.prepare (64);
    runRamp (longer, 1, 10);
    longer.setDelay (6.0f);
    const auto later = runRamp (longer, 11, 30);
    // Input 30 comes out as 24, a lag of 6.
    EXPECT_EQ (later.back(), 24.0f);

    Delay shorter (4.0f);
    shorter.prepare (64);
    runRamp (shorter, 1, 10);
    shorter.setDelay (2.0f);
    // Input 30 comes out as 28, a lag of 2.
    EXPECT_EQ (runRamp (shorter, 11, 30).back(), 28.0f);
}

TEST (Delay, GrowingFromZeroRepeatsTheLastInput)
{
    Delay delay (0.0f);
    delay.prepare (64);
    runRamp (delay, 1, 5);
    delay.setDelay (3.0f);
    // At delay 0, input 5 came out as 5. Growing to 3 repeats 5 three times, then 6 and 7 follow
    // at a lag of 3.
    EXPECT_EQ (runRamp (delay, 6, 10), (std::vector<float> { 5, 5, 5, 6, 7 }));
}

TEST (Delay, FractionalNegativeAndNaNDelays)
{
    struct Case
    {
        float delay;
        int expectedSamples;
    };
    // Rounding goes to the nearest sample, with 0.5 rounding up; negative and NaN delays act as
    // zero.
    const Case cases[] = { { 2.4f, 2 }, { 2.6f, 3 }, { 0.4f, 0 }, { 0.5f, 1 }, { -3.0f, 0 }, { NAN, 0 } };

    for (const auto& c : cases)
    {
        Delay delay (c.delay);
        delay.prepare (64);
        std::vector<float> x (16, 0.0f);
        x[0] = 1.0f;
        delay.processSamples (x);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_EQ (x[n], (int) n == c.expectedSamples ? 1.0f : 0.0f) << "delay " << c.delay << " sample " << n;
    }
}

TEST (Delay, ResetAndPrepareAgainGiveZeros)
{
    Delay delay (3.0f);
    delay.prepare (64);
    runRamp (delay, 1, 10);
    delay.reset();
    // reset clears the held samples but keeps the delay of 3: three zeros, then 11 and 12.
    EXPECT_EQ (runRamp (delay, 11, 15), (std::vector<float> { 0, 0, 0, 11, 12 }));

    delay.setDelay (5.0f);
    // Preparing again also clears, and it applies the delay of 5 set before it.
    delay.prepare (8);
    EXPECT_EQ (runRamp (delay, 16, 22), (std::vector<float> { 0, 0, 0, 0, 0, 16, 17 }));
}

// Unprepared, the line allocates nothing and passes its input through, whatever delay it holds.
TEST (Delay, UnpreparedLinePassesThrough)
{
    Delay delay (12.0f);
    delay.setDelay (3.0f);
    // Before prepare, the output equals the input even though a delay of 3 is set.
    EXPECT_EQ (runRamp (delay, 1, 4), (std::vector<float> { 1, 2, 3, 4 }));
    delay.prepare (16);
    // After prepare, the held delay of 3 takes effect.
    EXPECT_EQ (runRamp (delay, 5, 9), (std::vector<float> { 0, 0, 0, 5, 6 }));
}

// Random blocks and random delay changes, per-sample and block calls mixed, against the
// reference model.
TEST (Delay, MatchesReferenceUnderRandomChanges)
{
    const unsigned seed = 1234;
    std::mt19937 rng (seed);
    // Block lengths run from 0 up to 70, past the 64 passed to prepare, and delays run from 0 to
    // 40.
    std::uniform_int_distribution<int> delayDist (0, 40), lengthDist (0, 70), coin (0, 1);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

    Delay delay (17.0f);

    delay.prepare (64);
    ReferenceDelay reference (17);

    for (int round = 0; round < 400; ++round)
    {
        if (coin (rng) == 1)
        {
            const int d = delayDist (rng);
            delay.setDelay ((float) d);
            // Both models take the same whole-number delay, so rounding cannot make them differ.
            reference.setDelay (d);
        }

        std::vector<float> block ((size_t) lengthDist (rng));
        for (float& s : block)
            s = sample (rng);
        // The expected output is computed before the block is overwritten in place.
        std::vector<float> expected (block.size());
        for (size_t n = 0; n < block.size(); ++n)
            expected[n] = reference.process (block[n]);

        if (coin (rng) == 1)
            delay.processSamples (block);
        else
            for (float& s : block)
                s = delay.processSample (s);

        ASSERT_EQ (block, expected) << "seed " << seed << " round " << round;
    }
}
