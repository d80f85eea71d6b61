#include "dsp/CrossoverSplitter.h"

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
std::vector<std::vector<float>> bandResponses (CrossoverSplitter& splitter, int length)
{
    std::vector<std::vector<float>> h (2, std::vector<float> ((size_t) length));
    for (int n = 0; n < length; ++n)
        splitter.split (n == 0 ? 1.0f : 0.0f, &h[0][(size_t) n], &h[1][(size_t) n]);
    return h;
}

// Both bands of a block, by the block form.
void splitBlock (CrossoverSplitter& splitter, const std::vector<float>& in, std::vector<float>* bands)
{
    bands[0].resize (in.size());
    bands[1].resize (in.size());
    splitter.split (in.data(), bands[0].data(), bands[1].data(), (int) in.size());
}

std::vector<float> sumOf (const std::vector<std::vector<float>>& bands)
{
    std::vector<float> s (bands[0].size(), 0.0f);
    for (const auto& b : bands)
        for (size_t n = 0; n < b.size(); ++n)
            s[n] += b[n];
    return s;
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
TEST (CrossoverSplitter, TwoBandsSumToTheAllPassAndMeetAtMinusSixDecibels)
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
        CrossoverSplitter splitter (cutoff, c.sampleRate);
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
// double, white noise through both splitters (the channel's splitBands, 512-sample blocks)
// leaves a residual below -100 dB, in each band and in the sum, at every wet-band limit and
// sample rate the plug-in meets. Close to z = 1 the recursion's rounding is amplified by about
// 1 / w^2: single-precision coefficients and memories leave the sum only 66 dB clean at 20 Hz
// and 44.1 kHz, 46 dB at 192 kHz.
TEST (CrossoverSplitter, WetBandRecombinationMatchesLongDoubleReference)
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
            CrossoverSplitter drySplitter (cutoff, (float) fs), wetSplitter (cutoff, (float) fs);
            CrossoverSplitter* splitters[] = { &drySplitter, &wetSplitter };
            const CrossoverSplitter::Band bands[] = { CrossoverSplitter::Band::low, CrossoverSplitter::Band::high };

            std::vector<float> low ((size_t) length), high ((size_t) length), sum ((size_t) length);
            for (int start = 0; start < length; start += blockSize)
            {
                const float* inputs[] = { x.data() + start, x.data() + start };
                float* outputs[] = { low.data() + start, high.data() + start };
                CrossoverSplitter::splitBands (splitters, bands, inputs, outputs, 2, blockSize);
            }
            for (size_t n = 0; n < sum.size(); ++n)
                sum[n] = low[n] + high[n];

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

TEST (CrossoverSplitter, CutoffSetterEqualsConstruction)
{
    CrossoverSplitter moved (1000.0f, 44100.0f);
    EXPECT_EQ (moved.getCutoffFreq(), 1000.0f);
    moved.setCutoffFreq (3000.0f);
    EXPECT_EQ (moved.getCutoffFreq(), 3000.0f);
    CrossoverSplitter built (3000.0f, 44100.0f);
    EXPECT_EQ (bandResponses (moved, 256), bandResponses (built, 256));
}

TEST (CrossoverSplitter, BlockFormEqualsPerSampleForm)
{
    const auto x = whiteNoise (512 * 3, 21);
    CrossoverSplitter perSample (300.0f, 44100.0f), block (300.0f, 44100.0f);
    std::vector<float> bandBlocks[2];

    for (int b = 0; b < 3; ++b)
    {
        // Blocks of 512, then 1, then the rest: lengths change between calls.
        const size_t start = b == 0 ? 0 : (b == 1 ? 512 : 513);
        const size_t end = b == 0 ? 512 : (b == 1 ? 513 : x.size());
        const std::vector<float> in (x.begin() + (long) start, x.begin() + (long) end);
        splitBlock (block, in, bandBlocks);

        for (size_t n = 0; n < in.size(); ++n)
        {
            float low, high;
            perSample.split (in[n], &low, &high);
            ASSERT_EQ (bandBlocks[0][n], low) << "sample " << start + n;
            ASSERT_EQ (bandBlocks[1][n], high) << "sample " << start + n;
        }
    }
}

// One band of each of several splitters in one pass gives the bands of their own splits, while
// the cutoff moves between blocks as the wet-band limit does; a ninth splitter, beyond the pass's
// lanes, passes its input through.
TEST (CrossoverSplitter, SplitBandsEqualsEachSplit)
{
    constexpr int count = CrossoverSplitter::maxSplitters + 1;
    std::vector<std::vector<float>> inputs;
    for (int i = 0; i < count; ++i)
        inputs.push_back (whiteNoise (2000, 31 + (unsigned) i));

    std::vector<CrossoverSplitter> together (count, CrossoverSplitter (440.0f, 48000.0f));
    std::vector<CrossoverSplitter> alone (count, CrossoverSplitter (440.0f, 48000.0f));
    std::vector<CrossoverSplitter::Band> bands;
    for (int i = 0; i < count; ++i)
        bands.push_back (i % 3 == 0 ? CrossoverSplitter::Band::low : CrossoverSplitter::Band::high);

    const int blockSize = 500;
    std::vector<std::vector<float>> out (count, std::vector<float> ((size_t) blockSize));
    for (int start = 0; start + blockSize <= 2000; start += blockSize)
    {
        const float moved = 440.0f + (float) start;
        std::vector<CrossoverSplitter*> splitters;
        std::vector<const float*> in;
        std::vector<float*> outputs;
        for (int i = 0; i < count; ++i)
        {
            together[(size_t) i].setCutoffFreq (moved);
            alone[(size_t) i].setCutoffFreq (moved);
            splitters.push_back (&together[(size_t) i]);
            in.push_back (inputs[(size_t) i].data() + start);
            outputs.push_back (out[(size_t) i].data());
        }
        CrossoverSplitter::splitBands (splitters.data(), bands.data(), in.data(), outputs.data(), count, blockSize);

        for (int i = 0; i < count; ++i)
        {
            const std::vector<float> block (in[(size_t) i], in[(size_t) i] + blockSize);
            std::vector<float> expected[2];
            splitBlock (alone[(size_t) i], block, expected);
            const auto& wanted = i == count - 1 ? block : expected[bands[(size_t) i] == CrossoverSplitter::Band::low ? 0 : 1];
            EXPECT_EQ (out[(size_t) i], wanted) << "splitter " << i << " block at " << start;
        }
    }
}

// The wet-band limit moving from 20 Hz to 10 kHz, one step per 512-sample block as the
// plug-in's smoother moves it, while a 1 kHz sine runs: no band jumps.
TEST (CrossoverSplitter, RunningCutoffSweepIsClickFree)
{
    const double fs = 44100.0, freq = 1000.0;
    const double sineStep = 2.0 * FilterResponse::pi * freq / fs;
    const float start = 20.0f;
    CrossoverSplitter splitter (start, (float) fs);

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
            splitter.setCutoffFreq (current);
        }
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = (float) std::sin (sineStep * (double) (b * 512 + (int) n));
        splitBlock (splitter, in, bands);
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
TEST (CrossoverSplitter, CutoffChangeKeepsFilterMemories)
{
    const double fs = 48000.0;
    const float cutoff = 1000.0f;
    CrossoverSplitter moved (cutoff, (float) fs), fixed (cutoff, (float) fs);
    float bm[2], bf[2];
    double worst = 0.0;
    for (int n = 0; n < 9600; ++n)
    {
        if (n == 4800)
            moved.setCutoffFreq (1002.0f);
        if (n == 7200)
            moved.setSampleRate ((float) fs);
        const float x = (float) std::sin (2.0 * FilterResponse::pi * 700.0 * n / fs);
        moved.split (x, &bm[0], &bm[1]);
        fixed.split (x, &bf[0], &bf[1]);
        if (n >= 4800)
            worst = std::max ({ worst, (double) std::abs (bm[0] - bf[0]), (double) std::abs (bm[1] - bf[1]) });
    }
    EXPECT_LT (worst, 0.01);
}

// Sample rates below 40 kHz with the wet-band limit at 20 kHz: the bands stay finite and
// bounded and still sum to a flat response.
TEST (CrossoverSplitter, CutoffAboveNyquistStaysStable)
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
        CrossoverSplitter splitter (cutoff, 44100.0f);
        splitter.setSampleRate (c.sampleRate);

        std::vector<float> bands[2];
        splitBlock (splitter, noise, bands);
        for (int j = 0; j < 2; ++j)
            for (float v : bands[j])
            {
                ASSERT_TRUE (std::isfinite (v)) << c.sampleRate;
                ASSERT_LT (std::abs (v), 4.0f) << c.sampleRate;
            }

        CrossoverSplitter fresh (cutoff, c.sampleRate);
        const auto sum = sumOf (bandResponses (fresh, 8192));
        for (double f : FilterResponse::logFrequencies (20.0, c.sampleRate * 0.499, 30))
            EXPECT_NEAR (std::abs (dftAt (sum, f, c.sampleRate)), 1.0, 2e-4) << c.sampleRate << " at " << f;
    }
}

// A reset splitter starts from zero with the same settings.
TEST (CrossoverSplitter, ResetStartsFromZero)
{
    CrossoverSplitter original (300.0f, 44100.0f), fresh (300.0f, 44100.0f);
    float low, high;
    for (float x : whiteNoise (1000, 51))
        original.split (x, &low, &high);

    original.reset();
    EXPECT_EQ (bandResponses (original, 512), bandResponses (fresh, 512));
}
