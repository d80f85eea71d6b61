/*
 * Exercises the OverlapAdd frame engine through its public calls: preparation, frames per hop,
 * processor slots, the scaling of the spectrum handed to processors, reset and re-prepare,
 * block-length independence, processor order, analysis-only mode, the output queue, sanitised
 * sizes and allocation. Two local processors observe or change each frame: one counts frames and
 * keeps a copy of the last spectrum, the other scales every bin in place. Processors are added
 * before the engine is prepared and are called per frame in the order they were added.
 */
#include "dsp/BufProcessor.h"
#include "dsp/OverlapAdd.h"
#include "dsp/Window.h"

#include "tests/common/CountingAllocator.h"
#include "tests/dsp/OverlapAddTestSupport.h"
#include "tests/common/SizedSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

using namespace vk;
using namespace vktest;

namespace
{
constexpr double twoPi = 6.283185307179586;

// Keeps a copy rather than a pointer, because the spectrum buffer belongs to the engine and is
// reused for the next frame.
class CountingProcessor : public OverlapAddProcessor
{
public:
    // Only reads the spectrum, so the frame passes through to later processors and the output
    // unchanged.
    void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override
    {
        ++numFrames;
        lastSpectrum = *spectrum;
    }

    int numFrames = 0;
    std::vector<std::complex<float>> lastSpectrum;
};

// Because the engine resynthesises from the spectrum the processors leave, a gain g here scales
// the output by g.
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
} // namespace

//==============================================================================
// Until it is prepared the engine takes no frames and gives silence, whatever it is fed.
TEST (OverlapAdd, UnpreparedEngineIsSilent)
{
    OverlapAdd engine;
    CountingProcessor counter;
    engine.addProcessor (&counter);
    engine.reset();

    engine.feed (whiteNoise (5000, 1));
    std::vector<float> out;
    // The call returns 0 yet must still leave out 1000 samples long and all zero, as the next
    // checks require.
    EXPECT_EQ (engine.getOutSamples (vktest::sized (out, 1000)), 0);
    ASSERT_EQ (out.size(), 1000u);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (counter.numFrames, 0);
    // A latency of 0 shows that nothing is set up before prepare.
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

// The reset takes N - hop samples of silence as already fed, so the first frame completes after
// a hop, and one more after every further hop; the queue starts with hop - 1 samples of silence.
TEST (OverlapAdd, OneFramePerHopFromTheStart)
{
    OverlapAdd engine;
    CountingProcessor counter;
    engine.addProcessor (&counter);
    prepareEngine (engine, 2048);
    // The queue starts with hop - 1 = 2048 / 4 - 1 = 511 silent samples.
    EXPECT_EQ (engine.getNumOutSamples(), 511);
    const auto x = whiteNoise (2048 + 511, 2);

    // The reset counted 2048 - 512 = 1536 silent samples, so 1536 + 511 = 2047 still falls one
    // short of a frame.
    engine.feed (std::vector<float> (x.begin(), x.begin() + 511));
    EXPECT_EQ (counter.numFrames, 0);
    EXPECT_EQ (engine.getNumOutSamples(), 511);

    // The 2048th sample completes the first frame, and one hop of 512 output samples joins the
    // queue.
    engine.feed (std::vector<float> (x.begin() + 511, x.begin() + 512));
    EXPECT_EQ (counter.numFrames, 1);
    EXPECT_EQ (engine.getNumOutSamples(), 511 + 512);

    // 1536 more samples are three more hops, giving frames 2 to 4.
    engine.feed (std::vector<float> (x.begin() + 512, x.begin() + 2048));
    EXPECT_EQ (counter.numFrames, 4);
    EXPECT_EQ (engine.getNumOutSamples(), 511 + 4 * 512);

    // The last 511 samples stop one short of the next hop, so the count stays at 4.
    engine.feed (std::vector<float> (x.begin() + 2048, x.end()));
    EXPECT_EQ (counter.numFrames, 4);
    // A real FFT of 2048 points gives 2048 / 2 + 1 = 1025 bins.
    EXPECT_EQ (counter.lastSpectrum.size(), 1025u);
}

// Only a fixed number of processors fit (they are held without allocating).
TEST (OverlapAdd, ProcessorSlotsAreBounded)
{
    OverlapAdd engine;
    // One counter more than fits, to check that a full engine refuses further processors.
    std::vector<CountingProcessor> counters (OverlapAdd::maxProcessors + 1);
    for (int i = 0; i < OverlapAdd::maxProcessors; ++i)
        EXPECT_TRUE (engine.addProcessor (&counters[(size_t) i]));
    EXPECT_FALSE (engine.addProcessor (&counters.back()));
    // A null processor is refused as well, even when a slot might otherwise be free.
    EXPECT_FALSE (engine.addProcessor (nullptr));

    // With n = 256 the hop is 64. The 256 samples fed are four hops, so every accepted processor
    // sees 4 frames and the refused one sees none.
    prepareEngine (engine, 256);
    engine.feed (whiteNoise (256, 3));
    for (int i = 0; i < OverlapAdd::maxProcessors; ++i)
        EXPECT_EQ (counters[(size_t) i].numFrames, 4);
    EXPECT_EQ (counters.back().numFrames, 0);
}

TEST (OverlapAdd, SineAtBinCentreHasItsAmplitude)
{
    constexpr int n = 2048;
    OverlapAdd engine;
    CountingProcessor counter;
    engine.addProcessor (&counter);
    prepareEngine (engine, n);

    std::vector<float> x (n);
    // Exactly 100 cycles per frame puts the cosine at the centre of bin 100, with no spread from a
    // fractional bin.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (0.5 * std::cos (twoPi * 100.0 * i / n));
    engine.feed (x);

    // The fourth frame is the first one that holds only the input.
    ASSERT_EQ (counter.numFrames, 4);
    const auto& s = counter.lastSpectrum;
    // The spectrum's scaling makes a sinusoid's bin read its amplitude, 0.5.
    EXPECT_NEAR (std::abs (s[100]), 0.5f, 0.005f);
    EXPECT_NEAR (std::abs (s[99]), 0.25f, 0.005f); // Hann's neighbours carry half the peak
    // Ten bins from the peak, and at DC, Hann leakage stays below 1e-3.
    EXPECT_LT (std::abs (s[110]), 1e-3f);
    EXPECT_LT (std::abs (s[0]), 1e-3f);
}

TEST (OverlapAdd, ConstantShowsAsTwiceItselfAtDc)
{
    constexpr int n = 1024;
    OverlapAdd engine;
    CountingProcessor counter;
    engine.addProcessor (&counter);
    prepareEngine (engine, n);

    engine.feed (std::vector<float> (n, 0.3f));
    ASSERT_EQ (counter.numFrames, 4);
    // A constant has no negative-frequency partner to share with, so under the same scaling that
    // reads a sine's amplitude it shows at twice its value: 2 x 0.3 = 0.6.
    EXPECT_NEAR (counter.lastSpectrum[0].real(), 0.6f, 0.003f);
    // The DFT of real input has zero imaginary part at DC and at Nyquist, bin n / 2.
    EXPECT_FLOAT_EQ (counter.lastSpectrum[0].imag(), 0.0f);
    EXPECT_FLOAT_EQ (counter.lastSpectrum[n / 2].imag(), 0.0f);
}

// The spectrum the processors get is the DFT of the Hann-windowed frame times 2 / hop.
TEST (OverlapAdd, SpectrumMatchesNaiveDft)
{
    constexpr int n = 256;
    constexpr int hop = n / 4;
    // Built with false, the engine runs its analysis without queueing output, which is all this
    // test needs.
    OverlapAdd engine (false);
    CountingProcessor counter;
    engine.addProcessor (&counter);
    prepareEngine (engine, n);

    const auto x = whiteNoise (n, 3);
    engine.feed (x);
    ASSERT_EQ (counter.numFrames, 4);

    std::vector<float> window (n);
    Window::makeWindowHann (&window);
    std::vector<double> overlapped (n, 0.0);
    // Four Hann windows a hop apart, wrapped modulo n, add up to the overlap profile. Its peak is
    // the divisor the reference applies to the window.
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
        // Here 2 / hop = 2 / 64 = 1 / 32, the factor applied to every bin.
        sum *= 2.0 / hop;
        EXPECT_NEAR (counter.lastSpectrum[(size_t) bin].real(), sum.real(), 1e-5) << "bin " << bin;
        EXPECT_NEAR (counter.lastSpectrum[(size_t) bin].imag(), sum.imag(), 1e-5) << "bin " << bin;
    }
}

// A reset in mid-stream restarts the constant delay cleanly, with the old queue discarded.
TEST (OverlapAdd, ResetRestartsTheDelay)
{
    constexpr int n = 1024;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine;
    prepareEngine (engine, n);
    // This stream of blocks of 300 and 17 samples leaves the engine mid-frame with a partly read
    // queue before the reset.
    runBlocks (engine, whiteNoise (5 * n + 77, 5), { 300, 17 }, true);

    engine.reset();
    // After the reset only 1024 / 4 - 1 = 255 samples are queued.
    EXPECT_EQ (engine.getNumOutSamples(), n / 4 - 1); // the rest of the delay waits in the input ring

    std::vector<float> impulse ((size_t) (4 * n), 0.0f);
    impulse[(size_t) n] = 1.0f;
    const auto y = runBlocks (engine, impulse, { 333 }, true);
    // An impulse at 1024 comes out at 1024 + (n - 1) = 2047, exactly once, with no trace of the
    // earlier noise.
    EXPECT_NEAR (y[(size_t) (2 * n - 1)], identityGain, 1e-4);
    for (int d = 0; d < (int) y.size(); ++d)
        if (d != 2 * n - 1)
        {
            ASSERT_LT (std::abs (y[(size_t) d]), 1e-6f) << "output " << d;
        }
}


//==============================================================================
// One long block gives exactly the frames and output of the same samples fed one by one.
TEST (OverlapAdd, LongBlocksMatchSingleSamples)
{
    constexpr int n = 1024;
    const auto x = whiteNoise (7 * n + 5, 7);

    OverlapAdd whole, single;
    // The last argument is the whole input's length, the single block this engine is fed, while
    // the other engine takes one sample at a time.
    prepareEngine (whole, n, 4, (int) x.size());
    prepareEngine (single, n);
    whole.feed (x);
    for (float v : x)
        single.feed (&v, 1);

    std::vector<float> a, b;
    // Both the returned count and the queued samples must agree bit for bit.
    ASSERT_EQ (whole.getOutSamples (vktest::sized (a, whole.getNumOutSamples())), single.getNumOutSamples());
    single.getOutSamples (vktest::sized (b, single.getNumOutSamples()));
    EXPECT_EQ (a, b);
}

TEST (OverlapAdd, ProcessorsRunInOrder)
{
    constexpr int n = 1024;
    const float identityGain = measureIdentityGain (n);
    OverlapAdd engine;
    CountingProcessor first;
    SpectrumGainProcessor half (0.5f);
    CountingProcessor between;
    SpectrumGainProcessor triple (3.0f);
    // A plain OverlapAddProcessor sits in the chain. The 1.5 gain checked below shows it leaves
    // the spectrum as it is.
    OverlapAddProcessor passive;
    engine.addProcessor (&first);
    engine.addProcessor (&half);
    engine.addProcessor (&between);
    engine.addProcessor (&passive);
    engine.addProcessor (&triple);
    prepareEngine (engine, n);

    const auto x = whiteNoise (6 * n, 8);
    const auto y = runBlocks (engine, x, { 100 }, true);

    ASSERT_EQ (between.numFrames, first.numFrames);
    for (size_t k = 0; k < first.lastSpectrum.size(); ++k)
        ASSERT_EQ (between.lastSpectrum[k], 0.5f * first.lastSpectrum[k]);
    for (int d = 2 * n; d < (int) y.size(); ++d)
        ASSERT_NEAR (y[(size_t) d], 1.5f * identityGain * x[(size_t) (d - (n - 1))], 1.5e-4) << "output " << d;
}

TEST (OverlapAdd, AnalysisOnlyEngineQueuesNothing)
{
    constexpr int n = 2048;
    OverlapAdd engine (false);
    CountingProcessor counter;
    BufProcessor magnitudes;
    engine.addProcessor (&counter);
    engine.addProcessor (&magnitudes);
    prepareEngine (engine, n);

    // The vector starts non-empty, so an empty result shows that no magnitudes exist before the
    // first frame.
    std::vector<float> magns { 1.0f };
    magnitudes.getMagnsBuffer (&magns);
    EXPECT_TRUE (magns.empty());

    engine.feed (whiteNoise (n + 3 * 512 + 100, 9));
    // 1536 assumed silent samples plus 2048 + 1536 + 100 fed make 5220. Frames complete at 2048
    // and every 512 after, which gives 1 + floor (3172 / 512) = 7.
    EXPECT_EQ (counter.numFrames, 7);
    // The analysis-only engine never queues output.
    EXPECT_EQ (engine.getNumOutSamples(), 0);

    magnitudes.getMagnsBuffer (&magns);
    // BufProcessor holds the magnitudes of the last frame, one per bin, equal to those of the
    // spectrum the counter copied.
    ASSERT_EQ (magns.size(), (size_t) (n / 2 + 1));
    for (size_t k = 0; k < magns.size(); ++k)
        ASSERT_FLOAT_EQ (magns[k], std::abs (counter.lastSpectrum[k]));
}

//==============================================================================
TEST (OverlapAdd, FlushAndClear)
{
    constexpr int n = 1024;
    OverlapAdd engine;
    prepareEngine (engine, n, 4, 2 * n);
    engine.feed (whiteNoise (2 * n, 10));
    // The queue holds the 255 silent samples of the reset plus one output sample per input sample
    // after it.
    ASSERT_EQ (engine.getNumOutSamples(), n / 4 - 1 + 2 * n);

    std::vector<float> all, rest;
    engine.getOutSamples (vktest::sized (all, engine.getNumOutSamples()));
    // getOutSamples only copies out, so after dropping 100 samples the next 50 read must be
    // samples 100 to 149 of the first read.
    engine.flushOutSamples (100);
    EXPECT_EQ (engine.getOutSamples (vktest::sized (rest, 50)), 50);
    EXPECT_TRUE (std::equal (rest.begin(), rest.end(), all.begin() + 100));

    // A flush longer than the queue empties it.
    engine.flushOutSamples (1 << 20);
    EXPECT_EQ (engine.getNumOutSamples(), 0);

    engine.feed (whiteNoise (n, 11));
    EXPECT_GT (engine.getNumOutSamples(), 0);
    engine.clearOutSamples();
    EXPECT_EQ (engine.getNumOutSamples(), 0);
}

// Preparing again changes the sizes and restarts the stream: what was queued is dropped and the
// new latency holds from the first sample.
TEST (OverlapAdd, PrepareAgainResizesAndRestarts)
{
    OverlapAdd engine;
    prepareEngine (engine, 1024);
    engine.feed (whiteNoise (3000, 12));

    // Preparing again at 2048 sets the new hop of 512, the latency of 2047 and the queue of 511
    // silent samples. Nothing fed at 1024 remains.
    prepareEngine (engine, 2048);
    EXPECT_EQ (engine.getHopSize(), 512);
    EXPECT_EQ (engine.getLatencySamples(), 2047);
    EXPECT_EQ (engine.getNumOutSamples(), 511);

    std::vector<float> impulse (4 * 2048, 0.0f);
    impulse[100] = 1.0f;
    const auto y = runBlocks (engine, impulse, { 700 }, true);
    // The impulse at 100 comes out at 100 + 2047, and the noise fed before the second prepare
    // leaves no trace.
    EXPECT_NEAR (y[100 + 2047], measureIdentityGain (2048), 1e-4);
    for (size_t d = 0; d < y.size(); ++d)
        if (d != 100 + 2047)
        {
            ASSERT_LT (std::abs (y[d]), 1e-6f) << "output " << d;
        }
}

// Frame sizes become powers of two of at least 2, overlaps 1 ... N; the engine runs with them.
TEST (OverlapAdd, BadSizesAreMadeSafe)
{
    struct Case
    {
        int fftSize, overlap;
        int expectedFftSize, expectedOverlap, expectedHop;
    };
    // Sizes round down to a power of two, with at least 2: 1000 gives 512, and -3 and 0 give 2.
    // Overlaps clamp to between 1 and the frame size: 5000 gives 512 and -1 gives 1. The hop is
    // the size divided by the overlap, so 512 / 512 = 1 and 2 / 1 = 2.
    const Case cases[] = {
        { 1000, 0, 512, 1, 512 },
        { 512, 5000, 512, 512, 1 },
        { -3, 4, 2, 2, 1 },
        { 0, -1, 2, 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("fftSize " + std::to_string (c.fftSize) + ", overlap " + std::to_string (c.overlap));
        OverlapAdd engine;
        engine.prepare ({ 44100.0, c.fftSize, c.overlap, 64 });
        EXPECT_EQ (engine.getFftSize(), c.expectedFftSize);
        EXPECT_EQ (engine.getOverlap(), c.expectedOverlap);
        EXPECT_EQ (engine.getHopSize(), c.expectedHop);

        std::vector<float> out;
        engine.feed (whiteNoise (33, 13));
        EXPECT_EQ (engine.getOutSamples (vktest::sized (out, 33)), 33);
        // A negative count reads nothing and leaves out empty.
        EXPECT_EQ (engine.getOutSamples (vktest::sized (out, -4)), 0);
        EXPECT_TRUE (out.empty());
    }
}

//==============================================================================
TEST (OverlapAdd, SteadyStateAllocatesNothing)
{
    constexpr int n = 2048;
    OverlapAdd engine;
    BufProcessor magnitudes;
    engine.addProcessor (&magnitudes);
    prepareEngine (engine, n, 4, 1500);

    const auto x = whiteNoise (20 * n, 14);
    const std::vector<int> lengths { 1, 511, n, 97, 1500, 3 };
    std::vector<float> out;
    out.reserve (n);
    // A run of 2 x n samples outside the count lets every buffer reach its working size first.
    runBlocks (engine, std::vector<float> (x.begin(), x.begin() + 2 * n), lengths, true);

    // Only the reset and the steady feed-and-read loop are counted. The block lengths never exceed
    // the 1500 the engine was prepared for, and out already has room for n samples.
    const long allocations = vktest::countAllocationsOf ([&]
    {
        engine.reset();
        size_t pos = 2 * n;
        // The loop stops once fewer than n samples remain, so every block fits in x.
        for (size_t b = 0; pos + n <= x.size(); ++b)
        {
            const int length = lengths[b % lengths.size()];
            engine.feed (x.data() + pos, length);
            // Exactly what was read is flushed, so the queue never grows from one block to the
            // next.
            engine.flushOutSamples (engine.getOutSamples (vktest::sized (out, length)));
            pos += (size_t) length;
        }
    });
    EXPECT_EQ (allocations, 0);
}
