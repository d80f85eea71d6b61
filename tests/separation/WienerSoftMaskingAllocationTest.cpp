// The soft masking and the frame processor (both separation modes) on the
// audio thread: once sizes have settled, a frame allocates nothing.

#include "separation/KetraProcessor.h"
#include "separation/WienerSoftMasking.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

using namespace vk;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

// Each bin gets independent Gaussian real and imaginary parts with standard deviation level, drawn
// from the caller's generator so that every run sees the same frames.
Spectrum randomSpectrum (std::mt19937& rng, int n, float level)
{
    std::normal_distribution<float> dist (0.0f, level);
    Spectrum s ((size_t) n);
    for (auto& z : s)
        z = { dist (rng), dist (rng) };
    return s;
}
} // namespace

TEST (WienerSoftMasking, CounterSeesAllocations)
{
    // A lambda that builds a 100-element vector must register at least one allocation, so a zero
    // count in the tests below means no allocation was made and not that the counter missed it.
    EXPECT_GT (vktest::countAllocationsOf ([] { std::vector<float> v (100); v[3] = 1.0f; }), 0);
}

TEST (WienerSoftMasking, FilledHistoryAllocatesNothing)
{
    std::mt19937 rng (61);
    const int n = 1025;
    WienerSoftMasking wiener (8);
    wiener.prepare ({ 44100.0, 2048, 4, 2048 });
    std::vector<Spectrum> frames;
    std::vector<std::vector<float>> masks;
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        frames.push_back (randomSpectrum (rng, n, 1.0f));
        masks.emplace_back ((size_t) n);
        for (auto& m : masks.back())
            m = unit (rng);
    }

    Spectrum frame, first, second;
    auto call = [&] (int k)
    {
        // frame already has room for 1025 bins after the first call, so this copy reuses its
        // storage and adds nothing to the count; k % 4 cycles through the four prepared frames and
        // masks.
        frame = frames[(size_t) k % 4];
        wiener.processCentered (&frame, masks[(size_t) k % 4], &first, &second);
    };

    // The first call stays outside the counted region because it is the one that may size the
    // history and the output vectors.
    call (0); // fills the history and sizes every working vector
    // The next 39 calls revisit the same four frames and masks and must not allocate at all.
    EXPECT_EQ (vktest::countAllocationsOf ([&] { for (int k = 1; k < 40; ++k) call (k); }), 0);
}

TEST (WienerSoftMasking, FrameProcessorAllocatesNothingOnceSettled)
{
    // Four runs: both modes, each with hard and with soft masks, each on a fresh processor and the
    // same seed so that the runs see identical frames.
    for (auto mode : { SeparationMode::classic, SeparationMode::refined })
        for (bool soft : { false, true })
        {
            SCOPED_TRACE (mode == SeparationMode::refined ? "refined" : "classic");
            std::mt19937 rng (71);
            KetraProcessor processor;
            processor.prepare ({ 44100.0f, 2048, 4, 2048 });
            processor.setThreshold (-100.0f);
            processor.setUseSoftMasks (soft);
            processor.setMix (0.4f);
            processor.setSeparationMode (mode);

            std::vector<Spectrum> frames;
            for (int i = 0; i < 6; ++i)
            {
                frames.push_back (randomSpectrum (rng, 1025, 1e-3f));
                frames.back()[(size_t) (40 + 7 * i)] += 0.5f; // a moving partial, so that tracks are born and die
                frames.back()[200] += 0.2f;
            }

            Spectrum frame;
            // Reserving 1025 bins up front means that copying a frame into it never grows the
            // vector inside the counted loop.
            frame.reserve (1025);
            // Twelve frames (two passes over the six) run uncounted, so the moving partial has
            // already started and ended tracks before counting begins.
            for (int k = 0; k < 12; ++k)
            {
                frame = frames[(size_t) k % frames.size()];
                processor.processFFT (&frame);
            }

            // 48 more frames are counted, covering eight more passes of the moving partial.
            const long count = vktest::countAllocationsOf ([&]
            {
                for (int k = 12; k < 60; ++k)
                {
                    frame = frames[(size_t) k % frames.size()];
                    processor.processFFT (&frame);
                }
            });
            EXPECT_EQ (count, 0) << (soft ? "soft masks" : "hard masks");
        }
}

// Switching the separation mode back and forth on the audio thread, both ways, with and
// without soft masks, once each mode has run.
TEST (WienerSoftMasking, ModeSwitchesAllocateNothing)
{
    std::mt19937 rng (73);
    KetraProcessor processor;
    processor.prepare ({ 44100.0f, 2048, 4, 2048 });
    std::vector<Spectrum> frames;
    for (int i = 0; i < 5; ++i)
    {
        frames.push_back (randomSpectrum (rng, 1025, 1e-3f));
        frames.back()[(size_t) (60 + 5 * i)] += 0.5f;
    }
    Spectrum frame;
    frame.reserve (1025);
    auto run = [&] (int from, int to)
    {
        for (int k = from; k < to; ++k)
        {
            // The mode flips every 7 frames and soft masks every 11, so the four combinations
            // recur at different offsets; for example k = 7 is refined with hard masks and k = 11
            // is refined with soft masks.
            processor.setSeparationMode (k / 7 % 2 == 0 ? SeparationMode::classic : SeparationMode::refined);
            processor.setUseSoftMasks (k / 11 % 2 == 1);
            frame = frames[(size_t) k % frames.size()];
            processor.processFFT (&frame);
        }
    };
    // Within k < 60 each combination occurs: k = 0 classic and hard, k = 7 refined and hard, k =
    // 11 refined and soft, k = 14 classic and soft.
    run (0, 60); // every combination once
    // 140 further frames with the same switching pattern are counted.
    EXPECT_EQ (vktest::countAllocationsOf ([&] { run (60, 200); }), 0);
}
