// Cost of the wet-band stage's filters: a channel runs two two-band splitters (dry and
// processed signal) and one delay line on every block.

#include "dsp/CrossoverSplitter.h"
#include "dsp/Delay.h"
#include "dsp/FilterRBJ2X.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace vk;

namespace
{
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (length);
    for (float& s : v)
        s = dist (rng);
    return v;
}

const float sampleRate = 48000.0f;
const float cutoff = 1000.0f;

void setSamples (benchmark::State& state, int64_t perIteration)
{
    state.SetItemsProcessed (state.iterations() * perIteration);
}
} // namespace

static void BM_FilterRBJ2XBlock (benchmark::State& state)
{
    const auto in = noise ((size_t) state.range (0), 1);
    std::vector<float> buf (in.size());
    FilterRBJ2X filter (FilterRBJ2X::Type::lowPass, sampleRate, cutoff);
    for (auto _ : state)
    {
        buf = in;
        filter.process (buf);
        benchmark::DoNotOptimize (buf.data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_FilterRBJ2XBlock)->Arg (512);

// The two filters of a two-band split, one after the other, as a baseline for the
// interleaved split below.
static void BM_TwoBandFiltersSeparately (benchmark::State& state)
{
    const auto in = noise ((size_t) state.range (0), 2);
    std::vector<float> low (in.size()), high (in.size());
    FilterRBJ2X lowPass (FilterRBJ2X::Type::lowPass, sampleRate, cutoff), highPass (FilterRBJ2X::Type::highPass, sampleRate, cutoff);
    for (auto _ : state)
    {
        low = in;
        high = in;
        lowPass.process (low);
        highPass.process (high);
        benchmark::DoNotOptimize (low.data());
        benchmark::DoNotOptimize (high.data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_TwoBandFiltersSeparately)->Arg (512);

static void BM_SplitterBlock (benchmark::State& state)
{
    const auto in = noise ((size_t) state.range (0), 3);
    std::vector<float> bands[2] = { std::vector<float> (in.size()), std::vector<float> (in.size()) };
    CrossoverSplitter splitter (cutoff, sampleRate);
    for (auto _ : state)
    {
        splitter.split (in.data(), bands[0].data(), bands[1].data(), (int) in.size());
        benchmark::DoNotOptimize (bands[0].data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_SplitterBlock)->Arg (512);

static void BM_SplitterPerSample (benchmark::State& state)
{
    const auto in = noise ((size_t) state.range (0), 4);
    float bands[2];
    CrossoverSplitter splitter (cutoff, sampleRate);
    for (auto _ : state)
    {
        for (float x : in)
        {
            splitter.split (x, &bands[0], &bands[1]);
            benchmark::DoNotOptimize (bands);
        }
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_SplitterPerSample)->Arg (512);

// One channel of the wet-band stage: dry and processed signal split with two calls ...
static void BM_ChannelTwoSplits (benchmark::State& state)
{
    const auto dry = noise ((size_t) state.range (0), 5), wet = noise ((size_t) state.range (0), 6);
    const int n = (int) dry.size();
    std::vector<float> dryBands[2] = { dry, dry }, wetBands[2] = { wet, wet };
    CrossoverSplitter drySplitter (cutoff, sampleRate), wetSplitter (cutoff, sampleRate);
    for (auto _ : state)
    {
        drySplitter.split (dry.data(), dryBands[0].data(), dryBands[1].data(), n);
        wetSplitter.split (wet.data(), wetBands[0].data(), wetBands[1].data(), n);
        benchmark::DoNotOptimize (dryBands[0].data());
        benchmark::DoNotOptimize (wetBands[1].data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_ChannelTwoSplits)->Arg (512);

// ... and as the channel runs it: one pass over the two bands it uses.
static void BM_ChannelSplitBands (benchmark::State& state)
{
    const auto dry = noise ((size_t) state.range (0), 5), wet = noise ((size_t) state.range (0), 6);
    std::vector<float> dryLow (dry.size()), wetHigh (wet.size());
    CrossoverSplitter drySplitter (cutoff, sampleRate), wetSplitter (cutoff, sampleRate);
    CrossoverSplitter* splitters[] = { &drySplitter, &wetSplitter };
    const CrossoverSplitter::Band bands[] = { CrossoverSplitter::Band::low, CrossoverSplitter::Band::high };
    const float* inputs[] = { dry.data(), wet.data() };
    float* outputs[] = { dryLow.data(), wetHigh.data() };
    for (auto _ : state)
    {
        CrossoverSplitter::splitBands (splitters, bands, inputs, outputs, 2, (int) dry.size());
        benchmark::DoNotOptimize (dryLow.data());
        benchmark::DoNotOptimize (wetHigh.data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_ChannelSplitBands)->Arg (512);

// The per-block cutoff move of both splitters of a channel while the limit frequency glides.
static void BM_ChannelCutoffMove (benchmark::State& state)
{
    CrossoverSplitter drySplitter (cutoff, sampleRate), wetSplitter (cutoff, sampleRate);
    float hz = 20.0f;
    for (auto _ : state)
    {
        hz = hz > 15000.0f ? 20.0f : hz * 1.01f;
        drySplitter.setCutoffFreq (hz);
        wetSplitter.setCutoffFreq (hz);
    }
}
BENCHMARK (BM_ChannelCutoffMove);

static void BM_DelayBlock (benchmark::State& state)
{
    auto buf = noise ((size_t) state.range (0), 7);
    Delay delay (1536.0f);
    for (auto _ : state)
    {
        delay.processSamples (buf);
        benchmark::DoNotOptimize (buf.data());
    }
    setSamples (state, state.range (0));
}
BENCHMARK (BM_DelayBlock)->Arg (512);
