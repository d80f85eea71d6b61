/*
 * WienerSoftMasking::processCentered is checked against a double-precision reference and against
 * properties it must keep. The returned frame is the input delayed to the centre of the history,
 * the two parts add back to that frame, and a steady mask gives the gain m² / (m² + (1 − m)²).
 * Bins that are silent throughout go to neither part, and the latency follows from the history
 * size, buffer size and overlap. prepare, setHistorySize and a change of frame length each empty
 * the history, and the next frame refills it. The reference NaiveWiener keeps every input and
 * recomputes the windowed sums on each call, so it does not depend on the incremental bookkeeping
 * it checks.
 */
#include "separation/WienerSoftMasking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <random>
#include <vector>

using namespace vk;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

// Unit-variance complex Gaussian bins.
Spectrum randomSpectrum (std::mt19937& rng, int n)
{
    std::normal_distribution<float> dist (0.0f, 1.0f);
    Spectrum s ((size_t) n);
    for (auto& z : s)
        z = { dist (rng), dist (rng) };
    return s;
}

// Mask values are uniform in [0, 1), so every bin splits into two nonzero parts.
std::vector<float> randomMask (std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> dist (0.0f, 1.0f);
    std::vector<float> m ((size_t) n);
    for (auto& x : m)
        x = dist (rng);
    return m;
}

void expectSpectraNear (const Spectrum& actual, const Spectrum& expected, float tol, const char* what, int call)
{
    ASSERT_EQ (actual.size(), expected.size()) << what << " call " << call;
    for (size_t i = 0; i < actual.size(); ++i)
    {
        // The tolerance scales with the expected magnitude above 1 and stays absolute below it, so
        // small bins are not held to a vanishing tolerance.
        const float scale = std::max (1.0f, std::abs (expected[i]));
        EXPECT_NEAR (actual[i].real(), expected[i].real(), tol * scale) << what << " call " << call << " bin " << i;
        EXPECT_NEAR (actual[i].imag(), expected[i].imag(), tol * scale) << what << " call " << call << " bin " << i;
    }
}

// Straightforward model of the soft split: the history after call k holds the inputs
// max(0, k - H + 1 + j) for j = 0 … H - 1 (the first frame fills it), powers are averaged
// with a symmetric Hann window, and the centred frame is split by s1 / (s1 + s2).
struct NaiveWiener
{
    int historySize;
    // One entry per call, kept forever, so the history can be rebuilt at any call without a ring
    // buffer.
    std::vector<Spectrum> frames;
    std::vector<std::vector<float>> masks;

    void process (const Spectrum& frame, const std::vector<float>& mask, Spectrum* out, Spectrum* first, Spectrum* second)
    {
        frames.push_back (frame);
        masks.push_back (mask);
        const int k = (int) frames.size() - 1;
        const int h = historySize;
        // Before the history fills, the older slots repeat frame 0. With h = 8 and k = 2, slots 0
        // to 5 map to input 0, slot 6 to input 1 and slot 7 to input 2.
        auto inputAt = [&] (int j) { return std::max (0, k - h + 1 + j); };

        const size_t n = frame.size();
        std::vector<double> sh (n, 0.0), sn (n, 0.0);
        double total = 0.0;
        for (int j = 0; j < h; ++j)
        {
            // Symmetric Hann weights, zero at both ends; for h = 8 they sum to (h − 1) / 2 = 3.5.
            // h = 1 falls back to a weight of 1 so that the cosine never divides by zero.
            const double w = h > 1 ? 0.5 * (1.0 - std::cos (2.0 * M_PI * j / (h - 1))) : 1.0;
            total += w;
            const auto& x = frames[(size_t) inputAt (j)];
            const auto& m = masks[(size_t) inputAt (j)];
            for (size_t i = 0; i < n; ++i)
            {
                const std::complex<double> xi (x[i].real(), x[i].imag());
                // sh accumulates the power of the masked part |x·m|², and sn the power of the
                // remainder |x·(1 − m)|².
                sh[i] += w * std::norm (xi * (double) m[i]);
                sn[i] += w * std::norm (xi - xi * (double) m[i]);
            }
        }

        // The centre slot h / 2 is h − 1 − h / 2 frames behind the newest input: input k − 3 for h
        // = 8 and input k − 2 for h = 6.
        const auto& centred = frames[(size_t) inputAt (h / 2)];
        *out = centred;
        first->resize (n);
        second->resize (n);
        for (size_t i = 0; i < n; ++i)
        {
            const double a = sh[i] / total, s = (sh[i] + sn[i]) / total;
            // The gain is the masked share of the averaged power. Bins whose averaged power is at
            // most 1e-15 get a gain of 0 instead of 0/0, so they go wholly to the second part.
            const double g = s > 1e-15 ? a / s : 0.0;
            (*first)[i] = centred[i] * (float) g;
            (*second)[i] = centred[i] - (*first)[i];
        }
    }
};
} // namespace

//==============================================================================
TEST (WienerSoftMasking, MatchesANaiveModelOverManyFrames)
{
    const unsigned seed = 1234;
    std::mt19937 rng (seed);
    const int n = 33;

    WienerSoftMasking wiener (8);

    // 33 bins match a 64-point spectrum (64 / 2 + 1).
    wiener.prepare ({ 44100.0, 64, 4, 64 });
    NaiveWiener model { 8, {}, {} };

    for (int call = 0; call < 20; ++call)
    {
        const auto input = randomSpectrum (rng, n);
        const auto mask = randomMask (rng, n);

        Spectrum frame = input, first, second;
        wiener.processCentered (&frame, mask, &first, &second);

        Spectrum expectedFrame, expectedFirst, expectedSecond;
        model.process (input, mask, &expectedFrame, &expectedFirst, &expectedSecond);

        // Zero tolerance: the delayed frame must be an exact copy of an earlier input.
        expectSpectraNear (frame, expectedFrame, 0.0f, "frame", call);
        expectSpectraNear (first, expectedFirst, 1e-4f, "first", call);
        expectSpectraNear (second, expectedSecond, 1e-4f, "second", call);
        // The test stops at the first call that fails and reports the seed, so one divergence does
        // not flood the log.
        if (HasFailure())
        {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
    }
}

TEST (WienerSoftMasking, PartsAddUpToTheInputDelayedByThreeFrames)
{
    const unsigned seed = 99;
    std::mt19937 rng (seed);
    const int n = 65;

    WienerSoftMasking wiener (8);

    wiener.prepare ({ 44100.0, 2048, 4, 2048 });
    std::vector<Spectrum> inputs;

    for (int call = 0; call < 16; ++call)
    {
        inputs.push_back (randomSpectrum (rng, n));
        Spectrum frame = inputs.back(), first, second;
        wiener.processCentered (&frame, randomMask (rng, n), &first, &second);

        // A history of 8 centres on the frame three calls back; the first three calls output input
        // 0 because the first frame filled every slot.
        const auto& delayed = inputs[(size_t) std::max (0, call - 3)];
        EXPECT_EQ (frame, delayed) << "call " << call << " seed " << seed;

        Spectrum sum = first;
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += second[i];
        // first + second must rebuild the delayed frame to float rounding, since the second part
        // is formed as the frame minus the first.
        expectSpectraNear (sum, delayed, 1e-6f, "first + second", call);
    }
}

TEST (WienerSoftMasking, SteadyMaskGivesTheWienerGain)
{
    // m^2 / (m^2 + (1 - m)^2): the power ratio of a steady split
    const struct { float mask, gain; } cases[] = {
        { 0.0f, 0.0f }, { 0.25f, 0.1f }, { 0.5f, 0.5f }, { 0.75f, 0.9f }, { 1.0f, 1.0f },
    };

    std::mt19937 rng (5);
    // The same spectrum is used on every call, so the history is uniform from the first frame on
    // and the delayed frame equals x immediately.
    const auto x = randomSpectrum (rng, 17);

    for (const auto& c : cases)
    {
        WienerSoftMasking wiener (8);
        wiener.prepare ({ 44100.0, 1024, 4, 1024 });
        const std::vector<float> mask (x.size(), c.mask);

        for (int call = 0; call < 10; ++call)
        {
            Spectrum frame = x, first, second;
            wiener.processCentered (&frame, mask, &first, &second);
            ASSERT_EQ (frame, x);
            for (size_t i = 0; i < x.size(); ++i)
            {
                // Worked cases: m = 0.25 gives 0.0625 / (0.0625 + 0.5625) = 0.1, and m = 0.75
                // gives 0.5625 / 0.625 = 0.9.
                EXPECT_NEAR (std::abs (first[i] - x[i] * c.gain), 0.0f, 1e-5f) << "mask " << c.mask << " bin " << i;
                EXPECT_NEAR (std::abs (second[i] - x[i] * (1.0f - c.gain)), 0.0f, 1e-5f) << "mask " << c.mask << " bin " << i;
            }
        }
    }
}

TEST (WienerSoftMasking, SilentBinsGoWhollyToTheSecondPart)
{
    WienerSoftMasking wiener (8);
    wiener.prepare ({ 44100.0, 256, 4, 256 });
    std::mt19937 rng (8);

    for (int call = 0; call < 10; ++call)
    {
        Spectrum frame = randomSpectrum (rng, 9);
        // Bin 4 is zero in every frame, so its summed power stays zero across the whole history
        // and takes the zero-power branch.
        frame[4] = 0.0f;
        Spectrum first, second;
        wiener.processCentered (&frame, std::vector<float> (9, 0.6f), &first, &second);
        EXPECT_EQ (first[4], std::complex<float> (0.0f, 0.0f));
        EXPECT_EQ (second[4], std::complex<float> (0.0f, 0.0f));
        for (auto z : first)
            EXPECT_TRUE (std::isfinite (z.real()) && std::isfinite (z.imag()));
    }
}

TEST (WienerSoftMasking, Latency)
{
    // Each expected latency is (h − 1 − h / 2) hops of bufferSize / overlap. For example 2048/4
    // with h = 7 gives 3 × 512 = 1536, 2048/8 with h = 8 gives 3 × 256 = 768, and h = 2 gives 0.
    const struct { int bufferSize, overlap, history, latency; } cases[] = {
        { 2048, 4, 8, 1536 }, { 4096, 4, 8, 3072 }, { 2048, 4, 6, 1024 }, { 2048, 4, 7, 1536 },
        { 2048, 8, 8, 768 }, { 2048, 4, 2, 0 },
    };
    for (const auto& c : cases)
    {
        WienerSoftMasking wiener (c.history);
        wiener.prepare ({ 44100.0, c.bufferSize, c.overlap, c.bufferSize });
        EXPECT_EQ (wiener.getLatency(), c.latency) << c.bufferSize << "/" << c.overlap << " history " << c.history;
    }

    WienerSoftMasking wiener (8);

    wiener.prepare ({ 44100.0, 2048, 4, 2048 });
    // The second prepare replaces the sizes: 3 hops of 4096 / 4 = 3072. Then setHistorySize(6)
    // gives 2 hops of 1024 = 2048.
    wiener.prepare ({ 44100.0, 4096, 4, 4096 });
    EXPECT_EQ (wiener.getLatency(), 3072);
    wiener.setHistorySize (6);
    EXPECT_EQ (wiener.getLatency(), 2048);
}

TEST (WienerSoftMasking, EmptyingRefillsFromTheNextFrame)
{
    std::mt19937 rng (21);
    WienerSoftMasking wiener (8);
    wiener.prepare ({ 44100.0, 512, 4, 512 });
    const std::vector<float> mask (5, 0.5f);

    EXPECT_EQ (wiener.getNumHistoryLines(), 0);
    for (int call = 0; call < 6; ++call)
    {
        Spectrum frame = randomSpectrum (rng, 5), first, second;
        wiener.processCentered (&frame, mask, &first, &second);
        // The first frame fills all eight lines at once, and the count stays at the history size
        // after that.
        EXPECT_EQ (wiener.getNumHistoryLines(), 8);
    }

    const auto afterReset = randomSpectrum (rng, 5);
    // prepare empties the history, so the next frame refills every line from itself and comes back
    // undelayed.
    wiener.prepare ({ 44100.0, 512, 4, 512 });
    EXPECT_EQ (wiener.getNumHistoryLines(), 0);
    Spectrum frame = afterReset, first, second;
    wiener.processCentered (&frame, mask, &first, &second);
    EXPECT_EQ (frame, afterReset);
}

TEST (WienerSoftMasking, SmallerHistoryShortensTheDelay)
{
    std::mt19937 rng (31);
    WienerSoftMasking wiener (8);
    wiener.prepare ({ 44100.0, 1024, 4, 1024 });
    std::vector<Spectrum> inputs;
    const std::vector<float> mask (7, 0.3f);

    Spectrum frame = randomSpectrum (rng, 7), first, second;
    wiener.processCentered (&frame, mask, &first, &second);

    // Changing the history size empties the history. The model therefore starts fresh with h = 6
    // from the next frame, and the delay drops to two frames.
    wiener.setHistorySize (6);
    EXPECT_EQ (wiener.getHistorySize(), 6);
    EXPECT_EQ (wiener.getNumHistoryLines(), 0);

    NaiveWiener model { 6, {}, {} };
    for (int call = 0; call < 10; ++call)
    {
        inputs.push_back (randomSpectrum (rng, 7));
        frame = inputs.back();
        wiener.processCentered (&frame, mask, &first, &second);
        EXPECT_EQ (wiener.getNumHistoryLines(), 6);
        EXPECT_EQ (frame, inputs[(size_t) std::max (0, call - 2)]) << "call " << call;

        Spectrum expectedFrame, expectedFirst, expectedSecond;
        model.process (inputs.back(), mask, &expectedFrame, &expectedFirst, &expectedSecond);
        // Only the first part is compared, because the model started at the resize, so its history
        // matches the restarted one.
        expectSpectraNear (first, expectedFirst, 1e-4f, "first", call);
    }
}

TEST (WienerSoftMasking, SecondOutputIsOptionalAndBadInputIsSafe)
{
    std::mt19937 rng (51);
    WienerSoftMasking wiener (8);
    wiener.prepare ({ 44100.0, 1024, 4, 1024 });

    Spectrum frame = randomSpectrum (rng, 12), first;
    // A null second output is accepted. With the mask all 1 the gain is exactly 1, so the first
    // part equals the frame, which on this first call is the input itself.
    wiener.processCentered (&frame, std::vector<float> (12, 1.0f), &first, nullptr);
    EXPECT_EQ (first, frame);

    // A short mask leaves the missing bins to the second part.
    frame = randomSpectrum (rng, 12);
    Spectrum second;
    wiener.processCentered (&frame, std::vector<float> (4, 1.0f), &first, &second);
    EXPECT_EQ (first.size(), 12u);

    // A new frame length restarts the history instead of mixing lengths.
    const auto longer = randomSpectrum (rng, 20);
    frame = longer;
    // 20 bins against the 12-bin history: the output has the new length and, because the history
    // restarts, the frame is not delayed.
    wiener.processCentered (&frame, std::vector<float> (20, 0.5f), &first, &second);
    EXPECT_EQ (frame, longer);
    EXPECT_EQ (first.size(), 20u);
}
