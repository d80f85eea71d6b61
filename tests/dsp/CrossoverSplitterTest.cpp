#include "dsp/CrossoverSplitterNBands.h"

#include "FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vk;

using FilterResponse::defaultQ;
using FilterResponse::dftAt;
using FilterResponse::rbjResponse;
using FilterResponse::whiteNoise;

namespace
{
// The impulse response of every band, sample by sample.
std::vector<std::vector<float>> bandResponses (CrossoverSplitterNBands& splitter, int length)
{
    const int numBands = splitter.getNumBands();
    std::vector<std::vector<float>> h ((size_t) numBands, std::vector<float> ((size_t) length));
    std::vector<float> bands ((size_t) numBands);
    for (int n = 0; n < length; ++n)
    {
        splitter.split (n == 0 ? 1.0f : 0.0f, bands.data());
        for (int j = 0; j < numBands; ++j)
            h[(size_t) j][(size_t) n] = bands[(size_t) j];
    }
    return h;
}

std::vector<float> sumOf (const std::vector<std::vector<float>>& bands)
{
    std::vector<float> s (bands[0].size(), 0.0f);
    for (const auto& b : bands)
        for (size_t n = 0; n < b.size(); ++n)
            s[n] += b[n];
    return s;
}

std::complex<double> lr4 (int type, double fs, double fc, double f)
{
    const auto h = rbjResponse (type, fs, fc, defaultQ, f);
    return h * h;
}

std::complex<double> allPass (double fs, double fc, double f)
{
    return rbjResponse (5, fs, fc, defaultQ, f);
}

// A fourth-order low-pass or high-pass run in long double.
struct ReferenceLR4
{
    ReferenceLR4 (int type, double fs, double fc)
        : first (FilterResponse::rbjCoefficients (type, fs, fc, defaultQ)),
          second (FilterResponse::rbjCoefficients (type, fs, fc, defaultQ))
    {
    }

    long double process (long double x) { return second.process (first.process (x)); }

    FilterResponse::ReferenceBiquad first, second;
};

// Root-mean-square difference of a signal from its reference, in dB relative to the
// reference's root mean square.
double residualDB (const std::vector<float>& y, const std::vector<long double>& reference)
{
    long double error = 0, power = 0;
    for (size_t n = 0; n < y.size(); ++n)
    {
        const long double d = (long double) y[n] - reference[n];
        error += d * d;
        power += reference[n] * reference[n];
    }
    return 10.0 * std::log10 ((double) (error / power));
}
} // namespace

// Band 0 + band 1 is the second-order all-pass, within 1 - 2 x 0.707^2 = 3.02e-4 (the
// crossover uses Q = 0.707, not 1/sqrt(2)), at 20 Hz as well. Each band is -6 dB at the cutoff.
TEST (CrossoverSplitterNBands, TwoBandsSumToTheAllPassAndMeetAtMinusSixDecibels)
{
    struct Case
    {
        float sampleRate, cutoff;
    };
    const Case cases[] = {
        { 44100.0f, 1000.0f }, { 48000.0f, 8000.0f }, { 44100.0f, 20000.0f }, { 44100.0f, 20.0f }, { 192000.0f, 20.0f },
    };
    const double toAllPass = 3.1e-4, toUnitMagnitude = 3.1e-4;

    for (const auto& c : cases)
    {
        const float cutoff = c.cutoff;
        CrossoverSplitterNBands splitter (2, &cutoff, c.sampleRate);
        const auto bands = bandResponses (splitter, 1 << 16);
        const auto sum = sumOf (bands);

        auto frequencies = FilterResponse::logFrequencies (5.0, c.sampleRate * 0.499, 50);
        frequencies.push_back (cutoff);
        for (double f : frequencies)
        {
            const auto h = dftAt (sum, f, c.sampleRate);
            EXPECT_LT (std::abs (h - allPass (c.sampleRate, cutoff, f)), toAllPass) << cutoff << " Hz, at " << f;
            EXPECT_NEAR (std::abs (h), 1.0, toUnitMagnitude) << cutoff << " Hz, at " << f;
        }

        EXPECT_NEAR (std::abs (dftAt (bands[0], cutoff, c.sampleRate)), 0.5, toUnitMagnitude) << cutoff;
        EXPECT_NEAR (std::abs (dftAt (bands[1], cutoff, c.sampleRate)), 0.5, toUnitMagnitude) << cutoff;
    }
}

// The wet-band stage adds the low band of the dry input to the high band of the processed
// signal, each from its own splitter; with processing that passes its input unchanged the
// result must be the crossover's all-pass sum. Against the same fourth-order pair run in long
// double, white noise through both splitters (the plug-in's splitPair, 512-sample blocks)
// leaves a residual below -100 dB, in each band and in the sum, at every wet-band limit and
// sample rate the plug-in meets. Close to z = 1 the recursion's rounding is amplified by about
// 1 / w^2: single-precision coefficients and memories leave the sum only 66 dB clean at 20 Hz
// and 44.1 kHz, 46 dB at 192 kHz.
TEST (CrossoverSplitterNBands, WetBandRecombinationMatchesLongDoubleReference)
{
    const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const double cutoffs[] = { 20.0, 100.0, 1000.0, 10000.0, 20000.0 };
    const int length = 1 << 16, blockSize = 512;
    const double maxResidualDB = -100.0;

    for (double fs : sampleRates)
    {
        for (double fc : cutoffs)
        {
            if (fc > 0.46 * fs) // held at 0.46 x fs by the filters; the reference does not know that
                continue;

            const unsigned seed = (unsigned) (fs + fc);
            const auto x = whiteNoise (length, seed);
            const float cutoff = (float) fc;
            CrossoverSplitterNBands drySplitter (2, &cutoff, (float) fs), wetSplitter (2, &cutoff, (float) fs);

            std::vector<float> low, high, sum;
            std::vector<float> dryBands[2], wetBands[2];
            for (int start = 0; start < length; start += blockSize)
            {
                const std::vector<float> in (x.begin() + start, x.begin() + start + blockSize);
                CrossoverSplitterNBands::splitPair (drySplitter, in, dryBands, wetSplitter, in, wetBands);
                low.insert (low.end(), dryBands[0].begin(), dryBands[0].end());
                high.insert (high.end(), wetBands[1].begin(), wetBands[1].end());
                for (int n = 0; n < blockSize; ++n)
                    sum.push_back (dryBands[0][(size_t) n] + wetBands[1][(size_t) n]);
            }

            ReferenceLR4 lowPass (0, fs, fc), highPass (1, fs, fc);
            std::vector<long double> lowRef ((size_t) length), highRef ((size_t) length), sumRef ((size_t) length);
            for (size_t n = 0; n < (size_t) length; ++n)
            {
                lowRef[n] = lowPass.process (x[n]);
                highRef[n] = highPass.process (x[n]);
                sumRef[n] = lowRef[n] + highRef[n];
            }

            EXPECT_LT (residualDB (sum, sumRef), maxResidualDB) << fs << " Hz, cutoff " << fc << ", seed " << seed;
            EXPECT_LT (residualDB (low, lowRef), maxResidualDB) << fs << " Hz, cutoff " << fc << ", seed " << seed;
            EXPECT_LT (residualDB (high, highRef), maxResidualDB) << fs << " Hz, cutoff " << fc << ", seed " << seed;
        }
    }
}

// Each band against its chain evaluated analytically: the structure of the cascade shows here
// (band 0: LP c0, AP c1, AP c2; band 1: HP c0, LP c1, AP c2; band 2: HP c1, LP c2; band 3: HP c2).
TEST (CrossoverSplitterNBands, FourBandsFollowTheirChainsAndSumFlat)
{
    const double fs = 44100.0;
    const float cutoffs[] = { 150.0f, 1200.0f, 6000.0f };
    CrossoverSplitterNBands splitter (4, cutoffs, (float) fs);
    ASSERT_EQ (splitter.getNumBands(), 4);

    const auto bands = bandResponses (splitter, 1 << 15);
    const auto sum = sumOf (bands);
    const double c0 = cutoffs[0], c1 = cutoffs[1], c2 = cutoffs[2];

    for (double f : FilterResponse::logFrequencies (10.0, 22000.0, 40))
    {
        const std::complex<double> expected[] = {
            lr4 (0, fs, c0, f) * allPass (fs, c1, f) * allPass (fs, c2, f),
            lr4 (1, fs, c0, f) * lr4 (0, fs, c1, f) * allPass (fs, c2, f),
            lr4 (1, fs, c0, f) * lr4 (1, fs, c1, f) * lr4 (0, fs, c2, f),
            lr4 (1, fs, c0, f) * lr4 (1, fs, c1, f) * lr4 (1, fs, c2, f),
        };
        for (int j = 0; j < 4; ++j)
            EXPECT_LT (std::abs (dftAt (bands[(size_t) j], f, fs) - expected[j]), 1e-6) << "band " << j << " at " << f;

        // Three crossover points, each within 3.02e-4 of flat.
        EXPECT_NEAR (std::abs (dftAt (sum, f, fs)), 1.0, 1e-3) << f;
    }
}

TEST (CrossoverSplitterNBands, CutoffAccessors)
{
    const float cutoff = 1000.0f;
    CrossoverSplitterNBands two (2, &cutoff, 44100.0f);
    EXPECT_EQ (two.getCutoffFreq (0), 1000.0f);
    EXPECT_EQ (two.getCutoffFreq (1), -1.0f);
    EXPECT_EQ (two.getCutoffFreq (-1), -1.0f);

    // Out-of-range indexes change nothing, in the settings or in the signal.
    CrossoverSplitterNBands reference (2, &cutoff, 44100.0f);
    two.setCutoffFreq (1, 5000.0f);
    two.setCutoffFreq (-1, 5000.0f);
    EXPECT_EQ (two.getCutoffFreq (0), 1000.0f);
    EXPECT_EQ (bandResponses (two, 256), bandResponses (reference, 256));

    const float three[] = { 100.0f, 2000.0f, 9000.0f };
    CrossoverSplitterNBands four (4, three, 44100.0f);
    const float moved[] = { 200.0f, 3000.0f, 10000.0f };
    four.setCutoffFreqs (moved);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (four.getCutoffFreq (i), moved[i]);
    CrossoverSplitterNBands built (4, moved, 44100.0f);
    EXPECT_EQ (bandResponses (four, 256), bandResponses (built, 256));
}

TEST (CrossoverSplitterNBands, BlockFormEqualsPerSampleForm)
{
    const auto x = whiteNoise (512 * 3, 21);
    const float cutoffs[] = { 300.0f, 2000.0f, 7000.0f, 15000.0f };

    for (int numBands = 2; numBands <= 5; ++numBands)
    {
        CrossoverSplitterNBands perSample (numBands, cutoffs, 44100.0f), block (numBands, cutoffs, 44100.0f);
        std::vector<std::vector<float>> bandBlocks ((size_t) numBands);
        std::vector<float> bands ((size_t) numBands);

        for (int b = 0; b < 3; ++b)
        {
            // Blocks of 512, then 1, then the rest: lengths change between calls.
            const size_t start = b == 0 ? 0 : (b == 1 ? 512 : 513);
            const size_t end = b == 0 ? 512 : (b == 1 ? 513 : x.size());
            const std::vector<float> in (x.begin() + (long) start, x.begin() + (long) end);
            block.split (in, bandBlocks.data());

            for (size_t n = 0; n < in.size(); ++n)
            {
                perSample.split (in[n], bands.data());
                for (int j = 0; j < numBands; ++j)
                {
                    ASSERT_EQ (bandBlocks[(size_t) j].size(), in.size());
                    ASSERT_EQ (bandBlocks[(size_t) j][n], bands[(size_t) j])
                        << numBands << " bands, band " << j << " sample " << start + n;
                }
            }
        }
    }
}

TEST (CrossoverSplitterNBands, SplitPairEqualsTwoSplits)
{
    const auto dry = whiteNoise (2000, 31);
    const auto wet = whiteNoise (2000, 32);
    const float cutoff = 440.0f;
    const float cutoffs4[] = { 200.0f, 1000.0f, 5000.0f };

    struct Case
    {
        int numBandsA, numBandsB;
        size_t lengthB;
        bool sameObject;
    };
    const Case cases[] = { { 2, 2, 500, false }, { 2, 2, 499, false }, { 2, 4, 500, false }, { 2, 2, 500, true } };

    for (const auto& c : cases)
    {
        const float* cutsB = c.numBandsB == 2 ? &cutoff : cutoffs4;
        CrossoverSplitterNBands pairA (c.numBandsA, &cutoff, 48000.0f), pairB (c.numBandsB, cutsB, 48000.0f);
        CrossoverSplitterNBands soloA (c.numBandsA, &cutoff, 48000.0f), soloB (c.numBandsB, cutsB, 48000.0f);
        CrossoverSplitterNBands& secondPair = c.sameObject ? pairA : pairB;
        CrossoverSplitterNBands& secondSolo = c.sameObject ? soloA : soloB;

        std::vector<std::vector<float>> pa (2), pb ((size_t) c.numBandsB), sa (2), sb ((size_t) c.numBandsB);
        for (size_t start = 0; start + 500 <= dry.size(); start += 500)
        {
            // The cutoff moves between blocks, as the wet-band limit does.
            const float moved = cutoff + (float) start;
            pairA.setCutoffFreq (0, moved);
            secondPair.setCutoffFreq (0, moved);
            soloA.setCutoffFreq (0, moved);
            secondSolo.setCutoffFreq (0, moved);

            const std::vector<float> inA (dry.begin() + (long) start, dry.begin() + (long) start + 500);
            const std::vector<float> inB (wet.begin() + (long) start, wet.begin() + (long) (start + c.lengthB));
            CrossoverSplitterNBands::splitPair (pairA, inA, pa.data(), secondPair, inB, pb.data());
            soloA.split (inA, sa.data());
            secondSolo.split (inB, sb.data());

            EXPECT_EQ (pa, sa);
            EXPECT_EQ (pb, sb);
        }
    }
}

// The wet-band limit moving from 20 Hz to 10 kHz, one step per 512-sample block as the
// plug-in's smoother moves it, while a 1 kHz sine runs: no band jumps.
TEST (CrossoverSplitterNBands, RunningCutoffSweepIsClickFree)
{
    const double fs = 44100.0, freq = 1000.0;
    const double sineStep = 2.0 * FilterResponse::pi * freq / fs;
    const float start = 20.0f;
    CrossoverSplitterNBands splitter (2, &start, (float) fs);

    const float a = 0.77064514f;
    float current = start;
    std::vector<float> in (512);
    std::vector<float> bands[2];
    std::vector<float> low, high;

    for (int b = 0; b < 60; ++b)
    {
        if (b >= 20)
        {
            current = a * current + (1.0f - a) * 10000.0f;
            splitter.setCutoffFreq (0, current);
        }
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = (float) std::sin (sineStep * (double) (b * 512 + (int) n));
        splitter.split (in, bands);
        low.insert (low.end(), bands[0].begin(), bands[0].end());
        high.insert (high.end(), bands[1].begin(), bands[1].end());
    }

    double maxLow = 0.0, maxHigh = 0.0, maxSum = 0.0;
    for (size_t n = 10 * 512; n < low.size(); ++n)
    {
        maxLow = std::max (maxLow, (double) std::abs (low[n] - low[n - 1]));
        maxHigh = std::max (maxHigh, (double) std::abs (high[n] - high[n - 1]));
        maxSum = std::max (maxSum, (double) std::abs (low[n] + high[n] - low[n - 1] - high[n - 1]));
    }
    // The first step moves the cutoff from 20 Hz to 2.3 kHz across the sine, which costs a
    // small transient; cleared memories would jump by up to the amplitude (7 times the step).
    EXPECT_LT (maxLow, 2.0 * sineStep);
    EXPECT_LT (maxHigh, 2.0 * sineStep);
    EXPECT_LT (maxSum, 2.0 * sineStep);

    // At the end the crossover sits near 10 kHz: the 1 kHz sine is in the low band.
    const std::vector<float> tail (low.end() - 4410, low.end());
    EXPECT_NEAR (2.0 * std::abs (dftAt (tail, freq, fs)) / 4410.0, 1.0, 1e-3);
}

// A small move of the cutoff keeps the filter memories: the bands stay close to those of a
// splitter that did not move, where cleared memories would restart the filters' transients.
TEST (CrossoverSplitterNBands, CutoffChangeKeepsFilterMemories)
{
    const double fs = 48000.0;
    const float cutoff = 1000.0f;
    CrossoverSplitterNBands moved (2, &cutoff, (float) fs), fixed (2, &cutoff, (float) fs);
    float bm[2], bf[2];
    double worst = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        if (n == 4800)
            moved.setCutoffFreq (0, 1002.0f);
        if (n == 7200)
            moved.setSampleRate ((float) fs);
        const float x = (float) std::sin (2.0 * FilterResponse::pi * 700.0 * n / fs);
        moved.split (x, bm);
        fixed.split (x, bf);
        if (n >= 4800)
            worst = std::max ({ worst, (double) std::abs (bm[0] - bf[0]), (double) std::abs (bm[1] - bf[1]) });
    }
    EXPECT_LT (worst, 0.01);
}

// Sample rates below 40 kHz with the wet-band limit at 20 kHz: the bands stay finite and
// bounded and still sum to a flat response.
TEST (CrossoverSplitterNBands, CutoffAboveNyquistStaysStable)
{
    struct Case
    {
        float sampleRate, cutoff;
    };
    const Case cases[] = { { 32000.0f, 20000.0f }, { 22050.0f, 20000.0f }, { 32000.0f, 16000.0f }, { 8000.0f, 20000.0f } };
    const auto noise = whiteNoise (32000, 41);

    for (const auto& c : cases)
    {
        // Built at 44.1 kHz and prepared again at the lower rate, as the plug-in does.
        const float cutoff = c.cutoff;
        CrossoverSplitterNBands splitter (2, &cutoff, 44100.0f);
        splitter.setSampleRate (c.sampleRate);

        std::vector<float> bands[2];
        splitter.split (noise, bands);
        for (int j = 0; j < 2; ++j)
            for (float v : bands[j])
            {
                ASSERT_TRUE (std::isfinite (v)) << c.sampleRate;
                ASSERT_LT (std::abs (v), 4.0f) << c.sampleRate;
            }

        CrossoverSplitterNBands fresh (2, &cutoff, c.sampleRate);
        const auto sum = sumOf (bandResponses (fresh, 8192));
        for (double f : FilterResponse::logFrequencies (20.0, c.sampleRate * 0.499, 30))
            EXPECT_NEAR (std::abs (dftAt (sum, f, c.sampleRate)), 1.0, 2e-4) << c.sampleRate << " at " << f;
    }
}

// A copy, and a reset splitter, start from zero with the same settings.
TEST (CrossoverSplitterNBands, CopyAndResetStartFromZero)
{
    const float cutoffs[] = { 300.0f, 3000.0f };
    CrossoverSplitterNBands original (3, cutoffs, 44100.0f);
    float bands[3];
    for (float x : whiteNoise (1000, 51))
        original.split (x, bands);

    CrossoverSplitterNBands copy (original), fresh (3, cutoffs, 44100.0f);
    EXPECT_EQ (copy.getNumBands(), 3);
    EXPECT_EQ (copy.getCutoffFreq (1), 3000.0f);
    const auto freshResponse = bandResponses (fresh, 512);
    EXPECT_EQ (bandResponses (copy, 512), freshResponse);

    for (float x : whiteNoise (1000, 52))
        original.split (x, bands);
    original.reset();
    EXPECT_EQ (bandResponses (original, 512), freshResponse);
}

TEST (CrossoverSplitterNBands, FewerThanTwoBandsOnlySizesTheBands)
{
    for (int numBands : { 1, 0, -3 })
    {
        CrossoverSplitterNBands splitter (numBands, nullptr, 44100.0f);
        EXPECT_EQ (splitter.getCutoffFreq (0), -1.0f);
        splitter.setCutoffFreq (0, 100.0f);

        std::vector<float> bands[1];
        splitter.split (std::vector<float> (64, 1.0f), bands);
        float one[1] = { 7.0f };
        splitter.split (1.0f, one);
        EXPECT_EQ (bands[0].size(), numBands == 1 ? 64u : 0u);
    }
}
