/*
 * Converts amplitudes to decibels with a silence floor, maps amplitudes to positions between two
 * dB limits and back, and bends positions with a gamma curve; the buffer forms apply the scalar
 * forms element by element.
 */
#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vk
{
namespace
{
constexpr double silenceThreshold = 1e-15;
} // namespace

float Decibels::ampToDB (float amp, float threshold, float floorValue)
{
    // Compares the amplitude itself, not its dB value, with threshold, so threshold is in linear
    // units and the logarithm of zero is never taken.
    return std::fabs (amp) > threshold ? ampToDB (amp) : floorValue;
}

void Decibels::ampToDB (float* dst, const float* src, int count, float threshold, float floorValue)
{
    for (int i = 0; i < count; ++i)
        dst[i] = ampToDB (src[i], threshold, floorValue);
}

void Decibels::ampToDB (std::vector<float>* out, const std::vector<float>& in, float threshold, float floorValue)
{
    out->resize (in.size());
    ampToDB (out->data(), in.data(), (int) in.size(), threshold, floorValue);
}

void Decibels::DBToAmp (std::vector<float>* buf)
{
    for (auto& x : *buf)
        x = DBToAmp (x);
}

float Decibels::normalizedYTodB (float amp, float minDB, float maxDB)
{
    // Near-silent input is treated as exactly minDB, which gives position 0 for finite limits;
    // otherwise -20 dB in -60 … 0 gives 40 / 60 = 0.667.
    if ((double) std::fabs (amp) < silenceThreshold)
        return (minDB - minDB) / (maxDB - minDB);
    return (ampToDB (amp) - minDB) / (maxDB - minDB);
}

void Decibels::normalizedYTodB (const std::vector<float>& in, float minDB, float maxDB, std::vector<float>* out)
{
    out->resize (in.size());
    // One division for the whole buffer; every sample then multiplies by the inverse range.
    const float invRange = 1.0f / (maxDB - minDB);

    for (size_t i = 0; i < in.size(); ++i)
    {
        const float amp = in[i];
        const float dB = (double) std::fabs (amp) < silenceThreshold ? minDB : ampToDB (amp);
        (*out)[i] = (dB - minDB) * invRange;
    }
}

float Decibels::normalizedYTodBInv (float pos, float minDB, float maxDB)
{
    return DBToAmp (pos * (maxDB - minDB) + minDB);
}

float Decibels::applyGamma (float t, float gamma)
{
    const double td = t;
    // Keeps 0 at 0 and 1 at 1: gamma 0.5 makes the denominator 1 (no change), while gamma 0.25
    // maps 0.5 to 0.5 / (2 × 0.5 + 1) = 0.25.
    return (float) (td / ((1.0 / (double) gamma - 2.0) * (1.0 - td) + 1.0));
}
} // namespace vk
