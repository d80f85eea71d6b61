/*
 * Tests FilterBank, which maps spectrum bins onto a linear, log or mel target scale and back by
 * weighting input bins with triangular filters. Helpers compute triangle heights and areas and
 * widen narrow triangles. createFilterBankHzToTarget and createFilterBankTargetToHz fill a
 * FilterBankObj whose filters hold weights for bins firstIndex()…maxIndex, and applyFilterBank
 * sums each filter's weighted bins into one output. hzToTarget and targetToHz keep one bank per
 * direction and rebuild it when the input length, sample rate or filter count changes.
 */
#include "dsp/FilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace vk;

namespace
{
// Sums in double so that the test's own rounding cannot hide a weight error of the 1e-4 size being
// checked.
float sumOfWeights (const FilterBank::FilterBankObj::Filter& f)
{
    double s = 0.0;
    for (float w : f.data)
        s += w;
    return (float) s;
}

// Uniform values in [0, 1), the same for each seed.
std::vector<float> randomSpectrum (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace

TEST (FilterBank, TriangleHeight)
{
    // Heights are 0 at and beyond the edges and 1 at the peak. For (0, 1, 3) at 2, halfway down
    // the right slope gives 0.5; for (2, 2.5, 4) at 3.25, (4 - 3.25) / (4 - 2.5) = 0.5.
    const struct { float left, peak, right, x, expected; } cases[] = {
        { 0, 1, 2, -1, 0 }, { 0, 1, 2, 0, 0 }, { 0, 1, 2, 0.5f, 0.5f }, { 0, 1, 2, 1, 1 },
        { 0, 1, 2, 1.5f, 0.5f }, { 0, 1, 2, 2, 0 }, { 0, 1, 3, 2, 0.5f }, { 2, 2.5f, 4, 3.25f, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FilterBank::computeTriangleY (c.left, c.peak, c.right, c.x), c.expected, 1e-6f)
            << c.left << " " << c.peak << " " << c.right << " at " << c.x;
}

TEST (FilterBank, TriangleAreaBetween)
{
    FilterBank bank (Scale::Type::linear);
    // Areas are clipped to the triangle, whose full area is (right - left) / 2, e.g. 1.5 for (0,
    // 1, 3). From 0.25 to 0.75 on (0, 1, 2) the area is (0.75² - 0.25²) / 2 = 0.25. From 3 to 4 on
    // (2, 2.5, 4) the height at 3 is 2/3, so the area is 1/3.
    const struct { float left, peak, right, from, to, expected; } cases[] = {
        { 0, 1, 2, 0, 2, 1.0f },
        { 0, 1, 2, 0.5f, 1.5f, 0.75f },
        { 0, 1, 2, 3, 4, 0.0f },
        { 0, 1, 2, -5, 5, 1.0f },
        { 0, 1, 2, 0.25f, 0.75f, 0.25f },
        { 0, 1, 2, 1, 1, 0.0f },
        { 0, 1, 3, 0, 3, 1.5f },
        { 0, 1, 3, 1, 3, 1.0f },
        { 0, 1, 3, -1, 0.5f, 0.125f },
        { 2, 2.5f, 4, 3, 4, 0.3333333f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (bank.computeTriangleAreaBetween (c.left, c.peak, c.right, c.from, c.to), c.expected, 1e-6f)
            << c.left << " " << c.peak << " " << c.right << " between " << c.from << " and " << c.to;
}

TEST (FilterBank, FixSmallTriangles)
{
    // Triangles narrower than two bins become two bins wide around their centre: 4.0…4.5 becomes
    // 3.25…5.25. 8.5…9.0 would become 7.75…9.75, so it is shifted to end at 9 while keeping its
    // width.
    const struct { float left, right; int n; float expectedLeft, expectedRight; } cases[] = {
        { 0.5f, 1.5f, 10, 0.0f, 2.0f },  // widened, then pushed off the low end
        { 8.5f, 9.0f, 10, 7.0f, 9.0f },  // widened, then pulled back under n - 1
        { 4.0f, 4.5f, 10, 3.25f, 5.25f },
        { 3.0f, 6.0f, 10, 3.0f, 6.0f },  // wide enough
        { 3.0f, 5.0f, 10, 3.0f, 5.0f },  // exactly two bins
        { 0.2f, 0.4f, 1, 0.2f, 0.4f },   // a single bin cannot be widened
    };
    for (const auto& c : cases)
    {
        float left = c.left, right = c.right;
        FilterBank::fixSmallTriangles (&left, &right, c.n);
        EXPECT_NEAR (left, c.expectedLeft, 1e-6f) << c.left << " " << c.right << " n=" << c.n;
        EXPECT_NEAR (right, c.expectedRight, 1e-6f) << c.left << " " << c.right << " n=" << c.n;
    }
}

// With the linear target and as many filters as bins, the edges fall on whole bins, so every
// filter is the two-bin triangle (j, j + 1, j + 2): half of it in bin j, half in bin j + 1.
TEST (FilterBank, LinearBanksMatchHandDerivedWeights)
{
    const int n = 32;
    FilterBank bank (Scale::Type::linear);
    const auto input = randomSpectrum (n, 7);
    std::vector<float> out;

    // The last filter is left out of the check because its triangle reaches past the final input
    // bin.
    bank.hzToTarget (&out, input, 44100.0f, n);
    ASSERT_EQ ((int) out.size(), n);
    for (int j = 0; j < n - 1; ++j)
        EXPECT_NEAR (out[(size_t) j], 0.5f * input[(size_t) j] + 0.5f * input[(size_t) j + 1], 1e-3f) << "bin " << j;

    bank.targetToHz (&out, input, 44100.0f, n);
    ASSERT_EQ ((int) out.size(), n);
    // In the inverse direction, output bin j averages input bins j - 1 and j, and bin 0 gets
    // exactly 0.
    EXPECT_EQ (out[0], 0.0f);
    for (int j = 1; j < n; ++j)
        EXPECT_NEAR (out[(size_t) j], 0.5f * input[(size_t) j - 1] + 0.5f * input[(size_t) j], 1e-3f) << "bin " << j;
}

TEST (FilterBank, InteriorWeightsSumToOneForEveryScale)
{
    const struct { Scale::Type type; int n, m; } cases[] = {
        { Scale::Type::linear, 1025, 200 }, { Scale::Type::log, 1025, 1025 }, { Scale::Type::log, 1025, 300 },
        { Scale::Type::mel, 1025, 1025 }, { Scale::Type::mel, 1025, 64 }, { Scale::Type::mel, 2049, 2049 },
    };

    for (const auto& c : cases)
    {
        FilterBank bank (c.type);
        FilterBank::FilterBankObj obj;
        // Builds the hz-to-target bank for n input bins at 48 kHz with m filters.
        bank.createFilterBankHzToTarget (&obj, c.n, 48000.0f, c.m);

        ASSERT_EQ (obj.numFilters, c.m);
        ASSERT_EQ ((int) obj.filters.size(), c.m);

        int interior = 0;
        for (int j = 0; j < c.m; ++j)
        {
            const auto& f = obj.filters[(size_t) j];
            // Only the filter's own bins are stored.
            ASSERT_EQ ((int) f.data.size(), f.maxIndex - f.firstIndex() + 1);
            // Stored ranges never run past the input.
            ASSERT_LT (f.maxIndex, c.n);
            for (float w : f.data)
                EXPECT_GE (w, 0.0f) << "type " << (int) c.type << " filter " << j;

            // Filters whose range stays within 0…n - 2 count as interior, and only these must have
            // weights summing to one.
            if (f.minIndex >= 0 && f.maxIndex < c.n - 1)
            {
                ++interior;
                EXPECT_NEAR (sumOfWeights (f), 1.0f, 1e-4f) << "type " << (int) c.type << " filter " << j;
            }

            // Narrow triangles are widened to two bins, so no filter reads a single bin.
            int nonZero = 0;
            for (float w : f.data)
                nonZero += w > 0.0f ? 1 : 0;
            EXPECT_GE (nonZero, 2) << "type " << (int) c.type << " filter " << j;
        }

        // Only the top filter or two reach past the last bin.
        EXPECT_GE (interior, c.m - 3) << "type " << (int) c.type;
    }
}

TEST (FilterBank, TargetToHzLeavesBinZeroEmpty)
{
    for (auto type : { Scale::Type::linear, Scale::Type::log, Scale::Type::mel })
    {
        FilterBank bank (type);
        std::vector<float> out;
        bank.targetToHz (&out, randomSpectrum (1025, 3), 44100.0f, 1025);
        ASSERT_EQ (out.size(), 1025u);
        EXPECT_EQ (out[0], 0.0f) << "type " << (int) type;
        // Filter 0 of the inverse bank has minIndex -1, so output bin 0 stays 0, while bin 1 gets
        // a positive value from the positive input.
        EXPECT_EQ (bank.getTargetToHzObj().filters[0].minIndex, -1);
        EXPECT_GT (out[1], 0.0f);
    }
}

// That the same settings reuse the bank without allocating is checked in ScaleAllocationTest.
TEST (FilterBank, RebuildsWhenLengthRateOrSizeChanges)
{
    FilterBank bank (Scale::Type::mel);
    const auto input = randomSpectrum (1025, 11);
    std::vector<float> at44, at48, again;

    // sampleRate, numFilters and dataSize record the settings each bank was last built with.
    bank.hzToTarget (&at44, input, 44100.0f, 1025);
    EXPECT_EQ (bank.getHzToTargetObj().sampleRate, 44100.0f);

    bank.hzToTarget (&at48, input, 48000.0f, 1025);
    EXPECT_EQ (bank.getHzToTargetObj().sampleRate, 48000.0f);
    EXPECT_NE (at44, at48) << "a new sample rate must change the weights";

    bank.hzToTarget (&again, input, 48000.0f, 1025);
    // Repeating the same settings gives identical output.
    EXPECT_EQ (again, at48);

    bank.hzToTarget (&again, input, 48000.0f, 100);
    EXPECT_EQ (bank.getHzToTargetObj().numFilters, 100);
    EXPECT_EQ (again.size(), 100u);
    bank.hzToTarget (&again, randomSpectrum (513, 12), 48000.0f, 100);
    EXPECT_EQ (bank.getHzToTargetObj().dataSize, 513);

    // The other direction has its own bank.
    EXPECT_EQ (bank.getTargetToHzObj().dataSize, 0);
    bank.targetToHz (&again, input, 48000.0f, 1025);
    EXPECT_EQ (bank.getTargetToHzObj().dataSize, 1025);
    EXPECT_EQ (bank.getHzToTargetObj().dataSize, 513);
}

TEST (FilterBank, NanSampleRateGivesAnEmptyBankAndRecovers)
{
    FilterBank bank (Scale::Type::mel);
    const auto input = randomSpectrum (64, 5);
    std::vector<float> out;

    bank.hzToTarget (&out, input, 44100.0f, 64);
    EXPECT_GT (out[10], 0.0f);

    // With a NaN rate the stored sampleRate is NaN, so the next call at 44100 differs from it and
    // rebuilds. The output keeps its 64 entries, all zero.
    bank.hzToTarget (&out, input, std::nanf (""), 64);
    EXPECT_TRUE (std::isnan (bank.getHzToTargetObj().sampleRate));
    ASSERT_EQ (out.size(), 64u);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    bank.hzToTarget (&out, input, 44100.0f, 64);
    EXPECT_EQ (bank.getHzToTargetObj().sampleRate, 44100.0f);
    EXPECT_GT (out[10], 0.0f);
}

TEST (FilterBank, DegenerateSizesGiveEmptyOrZeroOutput)
{
    FilterBank bank (Scale::Type::log);
    std::vector<float> out { 1.0f, 2.0f };

    // An empty input gives 8 zeros, replacing the earlier contents of out.
    bank.hzToTarget (&out, {}, 44100.0f, 8);
    EXPECT_EQ (out, std::vector<float> (8, 0.0f));

    // Zero filters give an empty output, and a zero rate gives all zeros.
    bank.hzToTarget (&out, randomSpectrum (16, 1), 44100.0f, 0);
    EXPECT_TRUE (out.empty());

    bank.targetToHz (&out, randomSpectrum (16, 1), 0.0f, 16);
    EXPECT_EQ (out, std::vector<float> (16, 0.0f));

    // A one-bin input must still give finite values.
    bank.hzToTarget (&out, { 3.0f }, 44100.0f, 4);
    EXPECT_EQ (out.size(), 4u);
    for (float v : out)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (FilterBank, ApplyVisitsOnlyTheFilterRangeInsideTheInput)
{
    // Three filters are set by hand; the plain application reads each one's bins starting at
    // minIndex.
    FilterBank::FilterBankObj obj (6, 44100.0f, 3);
    obj.filters[0].data = { 0.5f, 0.5f };
    obj.filters[0].minIndex = 0;
    obj.filters[0].maxIndex = 1;
    obj.filters[1].data = { 0.25f, 0.25f, 0.5f }; // bins 3 … 5
    obj.filters[1].minIndex = 3;
    obj.filters[1].maxIndex = 5;
    // filter 2 stays empty (-1, -1)

    std::vector<float> out;
    FilterBank::applyFilterBank (&out, { 2, 4, 8, 16, 32, 64 }, obj);
    // Filter 0 gives 0.5·2 + 0.5·4 = 3, filter 1 gives 0.25·16 + 0.25·32 + 0.5·64 = 44, and filter
    // 2, which has no bins, gives 0.
    EXPECT_EQ (out, (std::vector<float> { 3.0f, 4.0f + 8.0f + 32.0f, 0.0f }));

    // a shorter input is read only where it exists
    FilterBank::applyFilterBank (&out, { 2, 4, 8, 16 }, obj);
    // With four input bins, filter 1 reads only bin 3: 0.25·16 = 4.
    EXPECT_EQ (out, (std::vector<float> { 3.0f, 4.0f, 0.0f }));
}

// Built banks are applied four filters at a time from a packed copy of their weights; the
// results must be the bits of the plain filter-by-filter sums, for every scale and for
// filter counts and lengths that leave groups and runs partly filled.
TEST (FilterBank, PackedApplicationGivesTheBitsOfThePlainSums)
{
    const struct { Scale::Type type; int n, m; bool inverse; } cases[] = {
        { Scale::Type::mel, 1025, 1025, false }, { Scale::Type::mel, 1025, 1025, true }, { Scale::Type::mel, 2049, 2049, true },
        { Scale::Type::mel, 1025, 61, false }, { Scale::Type::log, 1025, 1023, false }, { Scale::Type::log, 513, 513, true },
        { Scale::Type::linear, 1025, 203, false }, { Scale::Type::log, 7, 5, true },
    };

    std::mt19937 rng (21);
    std::normal_distribution<float> gauss;
    for (const auto& c : cases)
    {
        FilterBank bank (c.type);
        FilterBank::FilterBankObj packed;
        if (c.inverse)
            bank.createFilterBankTargetToHz (&packed, c.n, 44100.0f, c.m);
        else
            bank.createFilterBankHzToTarget (&packed, c.n, 44100.0f, c.m);
        // The create functions pack every filter they build.
        ASSERT_EQ (packed.numPacked, packed.filters.size());

        auto plain = packed;
        // numPacked set to 0 makes the same weights go through the plain path.
        plain.numPacked = 0; // as if assembled by hand

        std::vector<float> input ((size_t) c.n);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = i % 7 == 3 ? 0.0f : gauss (rng) * std::pow (10.0f, gauss (rng));

        std::vector<float> fast, slow;
        FilterBank::applyFilterBank (&fast, input, packed);
        FilterBank::applyFilterBank (&slow, input, plain);
        ASSERT_EQ (fast.size(), slow.size());
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ (std::memcmp (&fast[i], &slow[i], sizeof (float)), 0)
                << "type " << (int) c.type << " n " << c.n << " m " << c.m << " bin " << i << ": " << fast[i] << " vs " << slow[i];
    }
}

TEST (FilterBank, TargetPositionRoundTrip)
{
    for (auto type : { Scale::Type::linear, Scale::Type::log, Scale::Type::mel })
    {
        FilterBank bank (type);
        for (float f : { 0.0f, 50.0f, 1000.0f, 8000.0f, 22050.0f })
            EXPECT_NEAR (bank.applyScaleInv (bank.applyScale (f, 0.0f, 22050.0f), 0.0f, 22050.0f), f, 0.05f)
                << "type " << (int) type << " f=" << f;
    }

    // On the mel scale over 0…22050 Hz, 1000 Hz lands at about 0.2549.
    EXPECT_NEAR (FilterBank (Scale::Type::mel).applyScale (1000.0f, 0.0f, 22050.0f), 0.2549f, 1e-4f);
}
