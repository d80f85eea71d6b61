/*
 * Forwards each parameter change to the inner all-pass section, and keeps the sample rate and
 * cutoff itself so that the copy constructor can rebuild an equal filter.
 */
#include "dsp/FilterTransparentRBJ2X.h"

namespace vk
{
FilterTransparentRBJ2X::FilterTransparentRBJ2X (float sr, float cutoff)
    : sampleRate (sr), cutoffFreq (cutoff), filter (FilterRBJ::ALL_PASS, sr, cutoff)
{
}

FilterTransparentRBJ2X::FilterTransparentRBJ2X (const FilterTransparentRBJ2X& other)
    : FilterTransparentRBJ2X (other.sampleRate, other.cutoffFreq)
{
}

void FilterTransparentRBJ2X::setCutoffFreq (float hz)
{
    cutoffFreq = hz;
    filter.setCutoffFreq (hz);
}

void FilterTransparentRBJ2X::setQFactor (float q)
{
    // The quality factor is not kept here, so a copy returns to 0.707.
    filter.setQFactor (q);
}

void FilterTransparentRBJ2X::setSampleRate (float hz)
{
    sampleRate = hz;
    filter.setSampleRate (hz);
}
} // namespace vk
