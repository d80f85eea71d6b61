// The wet-band limit frequency glides in a fixed time, whatever the host's block size, and a
// jump across the whole range doesn't click.

#include "engine/VornKetraEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;
constexpr float amplitude = 0.5f;
// "wetFreq" jumps up at upAt and back down at downAt; both are block boundaries at every block
// size used here, so every host sees the change at the same sample.
constexpr int upAt = 8192;
constexpr int downAt = 8192 + 16384;
constexpr int length = downAt + 16384;

struct Rendered
{
    std::vector<float> out;
    float wetFreqAfterUp = 0; // the limit reached 4096 samples after the jump up
};

// A sine through a mono engine in blocks of blockSize; "wetFreq" is lowHz, then highHz from
// upAt, then lowHz again from downAt.
Rendered render (int blockSize, float sineHz, float lowHz, float highHz, float wetGainDb = 0.0f,
                 SeparationMode mode = SeparationMode::refined)
{
    EngineParameters p;
    p.separationMode = mode;
    p.wetFreq = lowHz;
    p.wetGain = wetGainDb;
    VornKetraEngine engine;
    engine.setParameters (p);
    engine.prepare (rate, blockSize, 1);

    Rendered r;
    r.out.resize ((size_t) length);
    for (int i = 0; i < length; ++i)
        r.out[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * sineHz * i / rate);

    for (int pos = 0; pos < length; pos += blockSize)
    {
        p.wetFreq = pos >= upAt && pos < downAt ? highHz : lowHz;
        engine.setParameters (p);
        float* channel = r.out.data() + pos;
        engine.process (&channel, 1, std::min (blockSize, length - pos));
        if (pos + blockSize == upAt + 4096)
            r.wetFreqAfterUp = engine.getWetFreq();
    }
    return r;
}

float maxStep (const std::vector<float>& x, int from, int to)
{
    float m = 0.0f;
    for (int i = from + 1; i < to; ++i)
        m = std::max (m, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
    return m;
}

// The last sample in [from, to) where x differs from the steady reference by more than tol.
int settledAt (const std::vector<float>& x, const std::vector<float>& steady, int from, int to, float tol)
{
    int last = from;
    for (int i = from; i < to; ++i)
        if (std::abs (x[(size_t) i] - steady[(size_t) i]) > tol)
            last = i;
    return last;
}

std::vector<float> steadyAt (float hz, float sineHz, float wetGainDb)
{
    return render (4096, sineHz, hz, hz, wetGainDb).out;
}
} // namespace

// Across the whole range and back, at any block size: no coefficient jump clicks. What does
// move the samples is the crossover's all-pass: its phase at the sine's frequency turns while
// the limit moves (a full cycle as it passes the sine), which briefly raises the sine's
// frequency; how much the largest step grows depends on where in the sine's cycle that
// happens, so both separation modes (whose latencies differ by 2048 samples) are measured.
// Measured: up to 1.2x at 1 and 6 kHz, 1.36x at 100 Hz, even with a new cutoff every 4
// samples. (One step per 512-sample block in Hz, as before, gave 3x at 1 kHz and 26x at
// 100 Hz.)
TEST (VornKetraEngine, WetFreqJumpsAcrossTheRangeDoNotClick)
{
    const std::pair<float, float> sines[] = { { 100.0f, 1.4f }, { 1000.0f, 1.25f }, { 6000.0f, 1.25f } };
    for (const auto& [sineHz, allowed] : sines)
    for (auto mode : { SeparationMode::classic, SeparationMode::refined })
    {
        const float ownStep = amplitude * 2.0f * (float) std::sin (M_PI * sineHz / rate);
        for (int block : { 64, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << sineHz << " Hz sine, blocks of " << block
                                             << (mode == SeparationMode::classic ? ", Classic" : ", Refined"));
            const auto r = render (block, sineHz, 20.0f, 20000.0f, 0.0f, mode);
            // From shortly before the jump: the start of the stream has passed the latency (of
            // either separation mode) and the all-pass by then.
            const float step = maxStep (r.out, upAt - 1024, length);
            EXPECT_LE (step, ownStep * allowed) << "own step " << ownStep;
        }
    }
}

// The glide is one curve in time: at blocks of 64, 512 and 4096 the output is the same, and it
// settles at the same sample after each jump.
TEST (VornKetraEngine, WetFreqGlidesAlikeAtEveryBlockSize)
{
    // The wet band 12 dB down, so the sine's level shows where the crossover is.
    const float sineHz = 1000.0f, wetGainDb = -12.0f;
    const auto high = steadyAt (20000.0f, sineHz, wetGainDb);
    const auto low = steadyAt (20.0f, sineHz, wetGainDb);
    const float tol = 0.01f * amplitude;

    const auto reference = render (64, sineHz, 20.0f, 20000.0f, wetGainDb).out;
    const int settledUp = settledAt (reference, high, upAt, downAt, tol);
    const int settledDown = settledAt (reference, low, downAt, length, tol);
    // A glide, neither a jump nor a crawl.
    EXPECT_GT (settledUp - upAt, 64);
    EXPECT_GT (settledDown - downAt, 1000);
    EXPECT_LT (settledDown - downAt, (int) (0.25 * rate));
    std::cout << "1 kHz within 1 % of its level: " << 1000.0 * (settledUp - upAt) / rate << " ms after 20 -> 20000 Hz, "
              << 1000.0 * (settledDown - downAt) / rate << " ms after 20000 -> 20 Hz\n";

    for (int block : { 512, 4096 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << block);
        const auto out = render (block, sineHz, 20.0f, 20000.0f, wetGainDb).out;
        EXPECT_NEAR (settledAt (out, high, upAt, downAt, tol), settledUp, 64);
        EXPECT_NEAR (settledAt (out, low, downAt, length, tol), settledDown, 64);
        float diff = 0.0f;
        for (size_t i = 0; i < out.size(); ++i)
            diff = std::max (diff, std::abs (out[i] - reference[i]));
        EXPECT_LT (diff, 1e-5f);
    }
}

// The glide keeps the time constant it was tuned with, one step of the 140/256 ms pole per
// 256-sample block, and moves at that pace in log frequency: 4096 samples after a jump, the
// limit has gone as far as 16 such steps take it, at any block size.
TEST (VornKetraEngine, WetFreqGlideKeepsTheTunedTimeConstant)
{
    const double perBlock = std::exp (-2.0 * M_PI / (0.001 * (140.0 / 256.0) * rate)); // 0.7706...
    EXPECT_NEAR (perBlock, 0.77064514, 1e-7);
    const double expected = 20000.0 * std::pow (20.0 / 20000.0, std::pow (perBlock, 4096 / 256));
    for (int block : { 64, 256, 512, 4096 })
        EXPECT_NEAR (render (block, 1000.0f, 20.0f, 20000.0f).wetFreqAfterUp, expected, 0.001 * expected)
            << "blocks of " << block;
}
