// CPU cost of the plug-in per second of stereo audio, 512-sample blocks, at 44.1 and 48 kHz:
//   FrameEngine   the bare frame engine, resynthesis only, no frame processor
//   Default       the whole plug-in at its default settings, editor closed
//   Threshold120  threshold -120 dB on white noise
//   SmartResynth  "Smart Resynth" on
//   PartOutputs   default settings with the "Harmonic" and "Ketra" outputs on
//   Refined       default settings with "separationMode" Refined (the cases above run Classic)
//   RefinedSmart  Refined with "Smart Resynth" on
//   WetFreqGliding  default settings while "Wet Freq" never stops gliding
// Each reports seconds of CPU per second of audio (rt_factor); docs/performance.md has the table.
// At the end a table gives each case's fastest repetition and its ratio to (a) of the same run:
// on a shared machine the minimum is the steadiest estimate of the code's own cost.
//
//   vk_bench_plugin --benchmark_min_time=0.2 --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true

#include "dsp/OverlapAdd.h"
#include "engine/VornKetraEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vk;

namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> testSignal (double rate, bool whiteNoise)
{
    // One second: tones with vibrato over noise, or white noise alone.
    const int n = (int) rate;
    juce::AudioBuffer<float> b (2, n);
    std::mt19937 rng (5);
    std::normal_distribution<float> g (0.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            float v = 0.05f * g (rng);
            if (! whiteNoise)
                for (int h = 1; h <= 6; ++h)
                    v += 0.1f / (float) h * (float) std::sin (2.0 * M_PI * h * 220.0 * t + 0.3 * std::sin (2.0 * M_PI * 5.0 * t));
            else
                v = 0.3f * g (rng);
            b.setSample (c, i, v);
        }
    return b;
}

void reportRealtime (benchmark::State& state, double rate)
{
    // Every iteration processes one second of audio.
    state.counters["rt_factor"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (std::to_string ((int) rate) + " Hz");
}

void frameEngine (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int fftSize = 2048; // 44.1 and 48 kHz both use 2048-point frames
    auto signal = testSignal (rate, false);
    OverlapAdd engines[2];
    std::vector<float> in (blockSize), out (blockSize);
    for (auto& e : engines)
        e.prepare ({ rate, fftSize, 4, blockSize });

    for (auto _ : state)
        for (int pos = 0; pos + blockSize <= signal.getNumSamples(); pos += blockSize)
            for (int c = 0; c < 2; ++c)
            {
                std::copy_n (signal.getReadPointer (c, pos), blockSize, in.begin());
                engines[c].feed (in);
                const int k = engines[c].getOutSamples (out);
                engines[c].flushOutSamples (k);
                benchmark::DoNotOptimize (out.data());
            }
    reportRealtime (state, rate);
}

// The engine as the plug-in runs it with its editor closed. With gliding, "Wet Freq" jumps
// between 200 Hz and 5 kHz every 100 ms, so the limit frequency never rests: the worst case of
// its per-step cutoff moves.
void plugin (benchmark::State& state, EngineParameters parameters, bool whiteNoise, bool partOutputs = false,
             bool gliding = false)
{
    const double rate = (double) state.range (0);
    auto signal = testSignal (rate, whiteNoise);

    VornKetraEngine engine;
    engine.setParameters (parameters);
    engine.prepare (rate, blockSize, 2);
    juce::AudioBuffer<float> block (2, blockSize), harmonic (2, blockSize), ketra (2, blockSize);
    StemOutputs stems;
    if (partOutputs)
        stems = { harmonic.getArrayOfWritePointers(), ketra.getArrayOfWritePointers() };

    for (auto _ : state)
        for (int pos = 0; pos + blockSize <= signal.getNumSamples(); pos += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, signal, c, pos, blockSize);
            if (gliding)
                parameters.wetFreq = (pos / (int) (0.1 * rate)) % 2 == 0 ? 200.0f : 5000.0f;
            engine.setParameters (parameters);
            engine.process (block.getArrayOfWritePointers(), 2, blockSize, stems);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
    reportRealtime (state, rate);
}

// The default settings in a mode, with one setting changed.
EngineParameters settings (SeparationMode mode, float threshold = EngineParameters {}.threshold, bool smartResynth = false)
{
    EngineParameters p;
    p.separationMode = mode;
    p.threshold = threshold;
    p.smartResynth = smartResynth;
    return p;
}

constexpr auto classic = SeparationMode::classic;
constexpr auto refined = SeparationMode::refined;

void pluginDefault (benchmark::State& s) { plugin (s, settings (classic), false); }
void pluginThreshold120 (benchmark::State& s) { plugin (s, settings (classic, -120.0f), true); }
void pluginSmartResynth (benchmark::State& s) { plugin (s, settings (classic, EngineParameters {}.threshold, true), false); }
void pluginPartOutputs (benchmark::State& s) { plugin (s, settings (classic), false, true); }
void pluginRefined (benchmark::State& s) { plugin (s, settings (refined), false); }
void pluginRefinedSmart (benchmark::State& s) { plugin (s, settings (refined, EngineParameters {}.threshold, true), false); }
void pluginWetFreqGliding (benchmark::State& s) { plugin (s, settings (classic), false, false, true); }
} // namespace

BENCHMARK (frameEngine)->Name ("a_FrameEngine")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginDefault)->Name ("b_Default")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginThreshold120)->Name ("c_Threshold120")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginSmartResynth)->Name ("d_SmartResynth")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginPartOutputs)->Name ("e_PartOutputs")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginRefined)->Name ("f_Refined")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginRefinedSmart)->Name ("g_RefinedSmart")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
BENCHMARK (pluginWetFreqGliding)->Name ("h_WetFreqGliding")->Arg (44100)->Unit (benchmark::kMillisecond);

namespace
{
// Console output as usual, plus the fastest repetition of every case for the closing table.
class RatioReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            auto& best = fastest[run.run_name.str()];
            best = best > 0.0 ? std::min (best, seconds) : seconds;
        }
    }

    void printTable() const
    {
        std::printf ("\n| Case | Rate | CPU s per s of audio | ratio to (a) |\n|---|---:|---:|---:|\n");
        for (const char* rate : { "44100", "48000" })
        {
            const auto base = fastest.find (std::string ("a_FrameEngine/") + rate);
            for (const char* name : { "a_FrameEngine", "b_Default", "c_Threshold120", "d_SmartResynth", "e_PartOutputs",
                                      "f_Refined", "g_RefinedSmart", "h_WetFreqGliding" })
            {
                const auto it = fastest.find (std::string (name) + "/" + rate);
                if (it == fastest.end())
                    continue;
                if (base != fastest.end())
                    std::printf ("| %s | %s | %.4f | %.1f |\n", name, rate, it->second, it->second / base->second);
                else
                    std::printf ("| %s | %s | %.4f | - |\n", name, rate, it->second);
            }
        }
        for (const char* rate : { "44100", "48000" })
        {
            const auto classic = fastest.find (std::string ("b_Default/") + rate);
            const auto refined = fastest.find (std::string ("f_Refined/") + rate);
            if (classic != fastest.end() && refined != fastest.end())
                std::printf ("Refined / Classic at default settings, %s Hz: %.2f\n", rate, refined->second / classic->second);
        }
    }

private:
    std::map<std::string, double> fastest; // seconds of CPU per iteration, i.e. per second of audio
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    return 0;
}
