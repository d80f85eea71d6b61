#pragma once

// Block sequences and the identity engine's gain, shared by the frame engine's tests.

#include "dsp/OverlapAdd.h"
#include "dsp/Window.h"
#include "tests/common/Noise.h"
#include "tests/common/SizedSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace vktest
{
using namespace vk;

// Prepares the engine for frames of fftSize (at 44.1 kHz) and blocks of up to maxBlock samples
// (one frame when not given); like every prepared engine it starts from silence.
inline void prepareEngine (OverlapAdd& engine, int fftSize, int overlap = 4, int maxBlock = 0)
{
    engine.prepare ({ 44100.0, fftSize, overlap, maxBlock > 0 ? maxBlock : fftSize });
}

// What an identity engine gives at input position t: the input times the summed products of
// both windows over the frames (starting at 0, hop, 2 hop, ...) that cover t. The transforms
// cancel, so this is the whole engine in closed form.
inline std::vector<double> identityGainProfile (int fftSize, int overlap, int length)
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
inline float measureIdentityGain (int fftSize)
{
    OverlapAdd engine;
    prepareEngine (engine, fftSize);
    engine.feed (std::vector<float> ((size_t) (3 * fftSize), 1.0f));
    std::vector<float> out;
    engine.getOutSamples (vktest::sized (out, engine.getNumOutSamples()));
    // The ones come out after the latency of N - 1 samples.
    const auto [lo, hi] = std::minmax_element (out.begin() + fftSize, out.end());
    return 0.5f * (*lo + *hi);
}

// Feeds the input in the given block lengths in the processor's order and returns the output
// stream; checks that every block was served entirely from the queue when asked to.
inline std::vector<float> runBlocks (OverlapAdd& engine, const std::vector<float>& input,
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
        const int fromQueue = engine.getOutSamples (vktest::sized (out, length));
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
inline std::vector<int> makeBlockLengths (int fftSize, unsigned seed, int count)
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
} // namespace vktest
