/*
 * Computes the A-weighting curve in dB: responseR evaluates the IEC 61672 gain R_A(f), weightDB
 * converts it to dB with the +2 dB offset and a -70 dB floor, and the per-bin functions place bin
 * i at i times the bin spacing.
 */
#include "separation/tracker/AWeighting.h"

#include <cmath>

namespace vk
{
namespace
{
constexpr double zeroThreshold = 1e-15;
constexpr float floorDB = -70.0f;
constexpr double offsetDB = 2.0; // makes the curve 0 dB at 1 kHz

double responseR (double f)
{
    const double f2 = f * f;
    const double c1 = 20.6 * 20.6;
    const double c2 = 107.7 * 107.7;
    const double c3 = 737.9 * 737.9;
    const double c4 = 12194.0 * 12194.0;

    const double num = c4 * f2 * f2;
    const double den = (f2 + c1) * std::sqrt ((f2 + c2) * (f2 + c3)) * (f2 + c4);
    return num / den;
}

float weightDB (double r)
{
    // At 0 Hz the numerator is 0, so log10 would give minus infinity; such bins take the floor
    // instead.
    if (r < zeroThreshold)
        return floorDB;
    return (float) (20.0 * std::log10 (r) + offsetDB);
}

float binSpacing (int numBins, float sampleRate)
{
    // A table of fewer than two bins has no spacing: every bin sits at 0 Hz.
    if (numBins < 2)
        return 0.0f;
    // The table spans 0 Hz to Nyquist in numBins - 1 steps; for example, 513 bins at 48000 Hz
    // gives 48000 / 1024 = 46.875 Hz per bin.
    return sampleRate / (float) (2 * numBins - 2);
}
} // namespace

void AWeighting::computeAWeights (std::vector<float>* weights, int numBins, float sampleRate)
{
    // A negative count gives an empty table.
    if (numBins < 0)
        numBins = 0;
    weights->resize ((size_t) numBins);

    const float h = binSpacing (numBins, sampleRate);
    for (int i = 0; i < numBins; ++i)
        (*weights)[(size_t) i] = computeA ((float) i * h);
}

float AWeighting::computeAWeight (int binNum, int numBins, float sampleRate)
{
    return computeA ((float) binNum * binSpacing (numBins, sampleRate));
}

float AWeighting::computeR (float freqHz)
{
    return (float) responseR (freqHz);
}

float AWeighting::computeA (float freqHz)
{
    return weightDB (responseR (freqHz));
}
} // namespace vk
