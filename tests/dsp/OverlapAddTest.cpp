#include "dsp/BufProcessor.h"
#include "dsp/OverlapAdd.h"
#include "dsp/Window.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

using namespace vk;

namespace
{
constexpr double twoPi = 6.283185307179586;

class CountingProcessor : public OverlapAddProcessor
{
public:
    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override
    {
        ++numFrames;
        lastSpectrum = *spectrum;
    }

    int numFrames = 0;
    std::vector<std::complex<float>> lastSpectrum;
};

class SpectrumGainProcessor : public OverlapAddProcessor
{
public:
    explicit SpectrumGainProcessor (float g) : gain (g) {}
    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override
    {
        for (auto& z : *spectrum)
            z *= gain;
    }
    float gain;
};

std::vector<float> makeNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// What an identity engine gives at input position t: the input times the summed products of
// both windows over the frames (starting at 0, hop, 2 hop, ...) that cover t. The transforms
// cancel, so this is the whole engine in closed form.
std::vector<double> identityGainProfile (int fftSize, int overlap, int length)
{
    const int hop = fftSize / overlap;
    std::vector<float> window ((size_t) fftSize);
    Window::makeWindowHann (&window);

    std::vector<double> overlapped ((size_t) fftSize, 0.0);
    for (int j = 0; j < overlap; ++j)
        for (int k = 0; k < fftSize; ++k)
            overlapped[(size_t) ((k + j * hop) % fftSize)] += window[(size_t) k];
    const double peak = *std::max_element (overlapped.begin(), overlapped.end());

    const double scale = (2.0 / hop) * (fftSize * 0.66 * 0.5) / (peak * peak);
    std::vector<double> profile ((size_t) length, 0.0);
    for (int t = 0; t < length; ++t)
        for (int start = (t / hop) * hop; start >= 0 && start > t - fftSize; start -= hop)
            profile[(size_t) t] += scale * (double) window[(size_t) (t - start)] * (double) window[(size_t) (t - start)];
    return profile;
}

// The engine's fixed gain at overlap 4, measured: the middle of the steady output for a constant
// input of 1 (about 0.9905 at N = 1024, falling towards 0.9900 as N grows).
float measureIdentityGain (int fftSize)
{
    OverlapAdd engine (fftSize, 4, true);
    engine.feed (std::vector<float> ((size_t) (3 * fftSize), 1.0f));
    std::vector<float> out;
    engine.getOutSamples (&out, engine.getNumOutSamples());
    const auto [lo, hi] = std::minmax_element (out.begin() + (fftSize - fftSize / 4), out.end());
    return 0.5f * (*lo + *hi);
}

// Feeds the input in the given block lengths in the processor's order and returns the output
// stream; checks that every block was served entirely from the queue when asked to.
std::vector<float> runBlocks (OverlapAdd& engine, const std::vector<float>& input,
                              const std::vector<int>& blockLengths, bool expectFullBlocks)
{
    std::vector<float> output;
    std::vector<float> block, out;
    size_t pos = 0;
    for (size_t b = 0; pos < input.size(); ++b)
    {
        const int length = (int) std::min ((size_t) blockLengths[b % blockLengths.size()], input.size() - pos);
        block.assign (input.begin() + (std::ptrdiff_t) pos, input.begin() + (std::ptrdiff_t) pos + length);
        pos += (size_t) length;

        engine.feed (block);
        const int fromQueue = engine.getOutSamples (&out, length);
        engine.flushOutSamples (fromQueue);
        if (expectFullBlocks)
        {
            EXPECT_EQ (fromQueue, length) << "gap in block " << b << " at output sample " << output.size();
        }
        output.insert (output.end(), out.begin(), out.end());
    }
    return output;
}

// Block lengths that cross frame and hop boundaries every way: single samples, primes,
// powers of two, exactly N, and several N at once.
std::vector<int> makeBlockLengths (int fftSize, unsigned seed, int count)
{
    const int special[] = { 1, 2, 3, 7, 13, 97, 127, 241, 509, 1021, 4093, 64, 512,
                            fftSize - 1, fftSize, fftSize + 1, 3 * fftSize + 17 };
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> pick (0, (int) std::size (special) + 3);
    std::uniform_int_distribution<int> anyLength (1, 2 * fftSize);
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i)
    {
        const int k = pick (rng);
        lengths.push_back (k < (int) std::size (special) ? special[k] : anyLength (rng));
    }
    return lengths;
}
} // namespace

//==============================================================================
TEST (OverlapAddFrames, NoFrameBeforeNSamples)
{
    OverlapAdd engine (2048, 4, true);
    CountingProcessor counter;
    engine.addProcessor (&counter);

    engine.feed (makeNoise (1000, 1));
    std::vector<float> out;
    EXPECT_EQ (engine.getOutSamples (&out, 1000), 0);
    ASSERT_EQ (out.size(), 1000u);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (counter.numFrames, 0);
}

TEST (OverlapAddFrames, OneFramePerHopOnceFull)
{
    OverlapAdd engine (2048, 4, true);
    CountingProcessor counter;
    engine.addProcessor (&counter);
    const auto x = makeNoise (2048 + 512 + 511, 2);

    engine.feed (std::vector<float> (x.begin(), x.begin() + 2048));
    EXPECT_EQ (counter.numFrames, 1);
    EXPECT_EQ (engine.getNumOutSamples(), 512);

    engine.feed (std::vector<float> (x.begin() + 2048, x.begin() + 2560));
    EXPECT_EQ (counter.numFrames, 2);
    EXPECT_EQ (engine.getNumOutSamples(), 1024);

    engine.feed (std::vector<float> (x.begin() + 2560, x.end()));
    EXPECT_EQ (counter.numFrames, 2);
    EXPECT_EQ (counter.lastSpectrum.size(), 1025u);
}

TEST (OverlapAddFrames, SineAtBinCentreHasItsAmplitude)
{
    constexpr int n = 2048;
    OverlapAdd engine (n, 4, true);
    CountingProcessor counter;
    engine.addProcessor (&counter);

    std::vector<float> x (n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::cos (twoPi * 100.0 * i / n));
    engine.feed (x);

    ASSERT_EQ (counter.numFrames, 1);
    const auto& s = counter.lastSpectrum;
    EXPECT_NEAR (std::abs (s[100]), 0.5f, 0.005f);
    EXPECT_NEAR (std::abs (s[99]), 0.25f, 0.005f); // Hann's neighbours carry half the peak
    EXPECT_LT (std::abs (s[110]), 1e-3f);
    EXPECT_LT (std::abs (s[0]), 1e-3f);
}

TEST (OverlapAddFrames, ConstantShowsAsTwiceItselfAtDc)
{
    constexpr int n = 1024;
    OverlapAdd engine (n, 4, true);
    CountingProcessor counter;
    engine.addProcessor (&counter);

    engine.feed (std::vector<float> (n, 0.3f));
    ASSERT_EQ (counter.numFrames, 1);
    EXPECT_NEAR (counter.lastSpectrum[0].real(), 0.6f, 0.003f);
    EXPECT_FLOAT_EQ (counter.lastSpectrum[0].imag(), 0.0f);
    EXPECT_FLOAT_EQ (counter.lastSpectrum[n / 2].imag(), 0.0f);
}

// The spectrum the processors get is the DFT of the Hann-windowed frame times 2 / hop.
TEST (OverlapAddFrames, SpectrumMatchesNaiveDft)
{
    constexpr int n = 256;
    constexpr int hop = n / 4;
    OverlapAdd engine (n, 4, false);
    CountingProcessor counter;
    engine.addProcessor (&counter);

    const auto x = makeNoise (n, 3);
    engine.feed (x);
    ASSERT_EQ (counter.numFrames, 1);

    std::vector<float> window (n);
    Window::makeWindowHann (&window);
    std::vector<double> overlapped (n, 0.0);
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < n; ++k)
            overlapped[(size_t) ((k + j * hop) % n)] += window[(size_t) k];
    const double peak = *std::max_element (overlapped.begin(), overlapped.end());

    for (int bin = 0; bin <= n / 2; ++bin)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) i] * window[(size_t) i] / peak
                   * std::polar (1.0, -twoPi * bin * i / n);
        sum *= 2.0 / hop;
        EXPECT_NEAR (counter.lastSpectrum[(size_t) bin].real(), sum.real(), 1e-5) << "bin " << bin;
        EXPECT_NEAR (counter.lastSpectrum[(size_t) bin].imag(), sum.imag(), 1e-5) << "bin " << bin;
    }
}

//==============================================================================
class OverlapAddSizes : public ::testing::TestWithParam<int>
{
};

// With overlap 4 the windows overlap-add to the engine's fixed gain of 0.990, flat along the frame.
TEST_P (OverlapAddSizes, IdentityGainIsFlat)
{
    const int n = GetParam();
    OverlapAdd engine (n, 4, true);
    const std::vector<float> ones ((size_t) (4 * n), 1.0f);
    engine.feed (ones);

    std::vector<float> out;
    const int count = engine.getOutSamples (&out, engine.getNumOutSamples());
    ASSERT_EQ (count, 3 * n + n / 4);

    // From N - hop on, every output sample has all its frames.
    const auto [lo, hi] = std::minmax_element (out.begin() + (n - n / 4), out.end());
    EXPECT_LT (*hi - *lo, 1e-4f);
    EXPECT_NEAR (0.5f * (*lo + *hi), 0.990f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (PlugInSizes, OverlapAddSizes, ::testing::Values (1024, 2048, 4096, 8192));

//==============================================================================
// The frame engine's null test: after reset() the output is the input delayed by exactly
// getLatencySamples() and scaled by the identity gain, for any sequence of block lengths.
struct NullTestCase
{
    int fftSize;
    unsigned seed;
};

class OverlapAddNullTest : public ::testing::TestWithParam<NullTestCase>
{
};

TEST_P (OverlapAddNullTest, OutputIsDelayedInputForAnyBlockLengths)
{
    const auto [n, seed] = GetParam();
    SCOPED_TRACE ("fftSize " + std::to_string (n) + ", seed " + std::to_string (seed));

    OverlapAdd engine (n, 4, true);
    engine.reset();
    ASSERT_EQ (engine.getLatencySamples(), n - 1);

    const int length = 12 * n + 333;
    const auto x = makeNoise (length, seed);
    const auto lengths = makeBlockLengths (n, seed, 400);
    const auto y = runBlocks (engine, x, lengths, true);
    ASSERT_EQ ((int) y.size(), length);

    const int latency = n - 1;
    const int warmUp = n - n / 4;
    const float identityGain = measureIdentityGain (n);
    const auto profile = identityGainProfile (n, 4, length);

    // Before the input arrives the engine resynthesises the silence it assumes.
    for (int d = 0; d < latency; ++d)
        ASSERT_NEAR (y[(size_t) d], 0.0f, 1e-6f) << "output " << d;

    for (int d = latency; d < length; ++d)
    {
        const int t = d - latency;
        // Exact closed form: every sample has all its frames, from the first one on (the profile
        // repeats every hop once the frames of the start are complete).
        const int steady = t < warmUp ? t + warmUp : t;
        ASSERT_NEAR (y[(size_t) d], profile[(size_t) steady] * x[(size_t) t], 1e-5) << "output " << d;
        ASSERT_NEAR (y[(size_t) d], identityGain * x[(size_t) t], 1e-4) << "output " << d;
    }
}

INSTANTIATE_TEST_SUITE_P (RandomBlocks, OverlapAddNullTest,
                          ::testing::Values (NullTestCase { 1024, 11 }, NullTestCase { 1024, 12 },
                                             NullTestCase { 2048, 21 }, NullTestCase { 2048, 22 },
                                             NullTestCase { 4096, 41 }));

// A reset in mid-stream restarts the constant delay cleanly, with the old queue discarded.
TEST (OverlapAddLatency, ResetRestartsTheDelay)
{
    constexpr int n = 1024;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine (n, 4, true);
    engine.reset();
    runBlocks (engine, makeNoise (5 * n + 77, 5), { 300, 17 }, true);

    engine.reset();
    EXPECT_EQ (engine.getNumOutSamples(), n / 4 - 1); // the rest of the delay waits in the input ring

    std::vector<float> impulse ((size_t) (4 * n), 0.0f);
    impulse[(size_t) n] = 1.0f;
    const auto y = runBlocks (engine, impulse, { 333 }, true);
    EXPECT_NEAR (y[(size_t) (2 * n - 1)], identityGain, 1e-4);
    for (int d = 0; d < (int) y.size(); ++d)
        if (d != 2 * n - 1)
        {
            ASSERT_LT (std::abs (y[(size_t) d]), 1e-6f) << "output " << d;
        }
}

//==============================================================================
// Without reset() the engine pads the first blocks with zeros; with block lengths that divide
// the hop or are multiples of it, the delay is N - min (B, hop).
struct PaddedLatencyCase
{
    int blockLength;
    int expectedLatency;
};

class OverlapAddPaddedLatency : public ::testing::TestWithParam<PaddedLatencyCase>
{
};

TEST_P (OverlapAddPaddedLatency, ImpulseComesOutOnceAtTheDelay)
{
    const auto [blockLength, expectedLatency] = GetParam();
    constexpr int n = 2048;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine (n, 4, true);

    std::vector<float> impulse ((size_t) (6 * n), 0.0f);
    constexpr int impulsePos = 1536;
    impulse[impulsePos] = 1.0f;
    const auto y = runBlocks (engine, impulse, { blockLength }, false);

    const int expectedPos = impulsePos + expectedLatency;
    EXPECT_NEAR (y[(size_t) expectedPos], identityGain, 1e-4);
    for (int d = 0; d < (int) y.size(); ++d)
        if (d != expectedPos)
        {
            ASSERT_LT (std::abs (y[(size_t) d]), 1e-6f) << "output " << d;
        }
}

INSTANTIATE_TEST_SUITE_P (PowerOfTwoBlocks, OverlapAddPaddedLatency,
                          ::testing::Values (PaddedLatencyCase { 64, 1984 }, PaddedLatencyCase { 256, 1792 },
                                             PaddedLatencyCase { 512, 1536 }, PaddedLatencyCase { 1024, 1536 },
                                             PaddedLatencyCase { 2048, 1536 }));

//==============================================================================
// One long block gives exactly the frames and output of the same samples fed one by one.
TEST (OverlapAddFeed, LongBlocksMatchSingleSamples)
{
    constexpr int n = 1024;
    const auto x = makeNoise (7 * n + 5, 7);

    OverlapAdd whole (n, 4, true);
    OverlapAdd single (n, 4, true);
    whole.feed (x);
    for (float v : x)
        single.feed (&v, 1);

    std::vector<float> a, b;
    ASSERT_EQ (whole.getOutSamples (&a, whole.getNumOutSamples()), single.getNumOutSamples());
    single.getOutSamples (&b, single.getNumOutSamples());
    EXPECT_EQ (a, b);
}

TEST (OverlapAddFeed, ProcessorsRunInOrder)
{
    constexpr int n = 1024;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine (n, 4, true);
    CountingProcessor first;
    SpectrumGainProcessor half (0.5f);
    CountingProcessor between;
    SpectrumGainProcessor triple (3.0f);
    OverlapAddProcessor passive;
    engine.addProcessor (&first);
    engine.addProcessor (&half);
    engine.addProcessor (&between);
    engine.addProcessor (&passive);
    engine.addProcessor (&triple);
    engine.reset();

    const auto x = makeNoise (6 * n, 8);
    const auto y = runBlocks (engine, x, { 100 }, true);

    ASSERT_EQ (between.numFrames, first.numFrames);
    for (size_t k = 0; k < first.lastSpectrum.size(); ++k)
        ASSERT_EQ (between.lastSpectrum[k], 0.5f * first.lastSpectrum[k]);
    for (int d = 2 * n; d < (int) y.size(); ++d)
        ASSERT_NEAR (y[(size_t) d], 1.5f * identityGain * x[(size_t) (d - (n - 1))], 1.5e-4) << "output " << d;
}

TEST (OverlapAddFeed, AnalysisOnlyEngineQueuesNothing)
{
    constexpr int n = 2048;
    OverlapAdd engine (n, 4, false);
    CountingProcessor counter;
    BufProcessor magnitudes;
    engine.addProcessor (&counter);
    engine.addProcessor (&magnitudes);

    std::vector<float> magns { 1.0f };
    magnitudes.getMagnsBuffer (&magns);
    EXPECT_TRUE (magns.empty());

    engine.feed (makeNoise (n + 3 * 512 + 100, 9));
    EXPECT_EQ (counter.numFrames, 4);
    EXPECT_EQ (engine.getNumOutSamples(), 0);

    magnitudes.getMagnsBuffer (&magns);
    ASSERT_EQ (magns.size(), (size_t) (n / 2 + 1));
    for (size_t k = 0; k < magns.size(); ++k)
        ASSERT_FLOAT_EQ (magns[k], std::abs (counter.lastSpectrum[k]));
}

//==============================================================================
TEST (OverlapAddQueue, FlushAndClear)
{
    constexpr int n = 1024;
    OverlapAdd engine (n, 4, true);
    engine.feed (makeNoise (2 * n, 10));
    ASSERT_EQ (engine.getNumOutSamples(), 5 * n / 4);

    std::vector<float> all, rest;
    engine.getOutSamples (&all, engine.getNumOutSamples());
    engine.flushOutSamples (100);
    EXPECT_EQ (engine.getOutSamples (&rest, 50), 50);
    EXPECT_TRUE (std::equal (rest.begin(), rest.end(), all.begin() + 100));

    engine.flushOutSamples (1 << 20);
    EXPECT_EQ (engine.getNumOutSamples(), 0);

    engine.feed (makeNoise (n, 11));
    EXPECT_GT (engine.getNumOutSamples(), 0);
    engine.clearOutSamples();
    EXPECT_EQ (engine.getNumOutSamples(), 0);
}

// Changing the frame size restarts the rings but still delivers what was queued before.
TEST (OverlapAddQueue, ResizeKeepsQueuedSamples)
{
    OverlapAdd engine (1024, 4, true);
    engine.feed (makeNoise (1024, 12));
    std::vector<float> before, after;
    engine.getOutSamples (&before, engine.getNumOutSamples());

    engine.setFftSize (2048);
    engine.setOverlap (4);
    EXPECT_EQ (engine.getHopSize(), 512);
    EXPECT_EQ (engine.getLatencySamples(), 2047);
    engine.getOutSamples (&after, engine.getNumOutSamples());
    EXPECT_EQ (before, after);

    engine.feed (std::vector<float> (2047, 0.1f));
    EXPECT_EQ (engine.getNumOutSamples(), 256);
    engine.feed (std::vector<float> (1, 0.1f));
    EXPECT_EQ (engine.getNumOutSamples(), 256 + 512);
}

TEST (OverlapAddQueue, BadSizesAreMadeSafe)
{
    OverlapAdd engine (1000, 0, true);
    EXPECT_EQ (engine.getFftSize(), 512);
    EXPECT_EQ (engine.getOverlap(), 1);
    engine.setOverlap (5000);
    EXPECT_EQ (engine.getHopSize(), 1);
    engine.setFftSize (-3);
    EXPECT_EQ (engine.getFftSize(), 2);

    engine.reset();
    std::vector<float> out;
    engine.feed (makeNoise (33, 13));
    EXPECT_EQ (engine.getOutSamples (&out, 33), 33);
    EXPECT_EQ (engine.getOutSamples (&out, -4), 0);
    EXPECT_TRUE (out.empty());
}

//==============================================================================
TEST (OverlapAddRealtime, SteadyStateAllocatesNothing)
{
    constexpr int n = 2048;
    OverlapAdd engine (n, 4, true);
    BufProcessor magnitudes;
    engine.addProcessor (&magnitudes);
    engine.reset();

    const auto x = makeNoise (20 * n, 14);
    const std::vector<int> lengths { 1, 511, n, 97, 1500, 3 };
    std::vector<float> out;
    out.reserve (n);
    runBlocks (engine, std::vector<float> (x.begin(), x.begin() + 2 * n), lengths, true);

    const long allocations = vktest::countAllocationsOf ([&]
    {
        engine.reset();
        size_t pos = 2 * n;
        for (size_t b = 0; pos + n <= x.size(); ++b)
        {
            const int length = lengths[b % lengths.size()];
            engine.feed (x.data() + pos, length);
            engine.flushOutSamples (engine.getOutSamples (&out, length));
            pos += (size_t) length;
        }
    });
    EXPECT_EQ (allocations, 0);
}
