#pragma once

// What the plug-in does to a signal when the separation changes nothing (mix 0): in Classic, the
// frame engine's fixed gain on the processed band, the all-pass of the wet-band crossover, and
// the reported latency, built from the toolkit's own crossover so the tests check the routing;
// in Refined, the latency alone.

#include "dsp/CrossoverSplitter.h"
#include "separation/SeparationMode.h"

#include <cmath>
#include <vector>

using namespace vk;

namespace vktest
{
// The resynthesis gain of an overlap-4 Hann frame engine of size n, averaged along the frame.
inline double engineGain (int n)
{
    const int hop = n / 4;
    std::vector<double> w ((size_t) n), sum ((size_t) n, 0.0);
    for (int j = 0; j < n; ++j)
        w[(size_t) j] = 0.5 * (1.0 - std::cos (2.0 * M_PI * j / (n - 1)));
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < n; ++j)
            sum[(size_t) ((j + k * hop) % n)] += w[(size_t) j];
    double peak = 0.0;
    for (double s : sum)
        peak = std::max (peak, s);
    double total = 0.0;
    for (int j = 0; j < hop; ++j)
        for (int k = 0; k < 4; ++k)
        {
            const double a = w[(size_t) (j + k * hop)] / peak;
            total += a * a;
        }
    return (2.0 / hop) * (n * 0.66 * 0.5) * total / hop;
}

// Expected output of one channel: input delayed by latency, split at wetFreq, the processed
// (upper) band scaled by the engine gain and the wet gain.
// Refined makes its wet band inside the frame and its frame engine has unity gain: at unity wet
// gain the output is the input, delayed.
inline std::vector<float> passThrough (const std::vector<float>& input, float sampleRate, int fftSize, int latency,
                                       float wetFreq, SeparationMode mode, float wetGain = 1.0f)
{
    if (mode == SeparationMode::refined && wetGain == 1.0f)
    {
        std::vector<float> out (input.size(), 0.0f);
        for (size_t i = (size_t) latency; i < input.size(); ++i)
            out[i] = input[i - (size_t) latency];
        return out;
    }
    const auto g = (float) engineGain (fftSize);
    CrossoverSplitter splitter (wetFreq, sampleRate);
    std::vector<float> out (input.size(), 0.0f);
    float bands[2];
    for (size_t i = 0; i < input.size(); ++i)
    {
        const float x = i >= (size_t) latency ? input[i - (size_t) latency] : 0.0f;
        splitter.split (x, &bands[0], &bands[1]);
        out[i] = bands[0] + g * wetGain * bands[1];
    }
    return out;
}
} // namespace vktest
