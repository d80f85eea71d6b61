/*
 * Implements one second-order section: each setter stores its parameter and recomputes the
 * coefficients through BiquadRBJ::computeCoeffs, leaving the delay elements as they are, and
 * samples run through BiquadRBJ::processSample on the coefficients and memory held together in
 * state.
 */
#include "dsp/FilterRBJ1X.h"

namespace vk
{
FilterRBJ1X::FilterRBJ1X (int t, float sr, float cutoff)
    : type (t), sampleRate (sr), cutoffFreq (cutoff)
{
    // qFactor already holds its default 0.707 here, so the first coefficients use it.
    calcFilterCoeffs();
}

FilterRBJ1X::FilterRBJ1X (const FilterRBJ1X& other)
    : FilterRBJ1X (other.type, other.sampleRate, other.cutoffFreq)
{
}

void FilterRBJ1X::setCutoffFreq (float hz)
{
    cutoffFreq = hz;
    calcFilterCoeffs();
}

void FilterRBJ1X::setQFactor (float q)
{
    qFactor = q;
    calcFilterCoeffs();
}

void FilterRBJ1X::setSampleRate (float hz)
{
    sampleRate = hz;
    calcFilterCoeffs();
}

void FilterRBJ1X::process (std::vector<float>* samples)
{
    if (samples == nullptr)
        return;

    // Local copies keep the recursion in registers.
    const BiquadRBJ::Coeffs c = state.coeffs;
    BiquadRBJ::Memory m = state.memory;

    for (float& s : *samples)
        s = (float) BiquadRBJ::processSample (c, m, s);

    // Writing the memory back lets the next block continue the recursion where this one ended.
    state.memory = m;
}

void FilterRBJ1X::calcFilterCoeffs()
{
    state.coeffs = BiquadRBJ::computeCoeffs (type, sampleRate, cutoffFreq, qFactor);
}
} // namespace vk
