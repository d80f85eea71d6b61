#include "separation/tracker/PartialTracker.h"

#include "dsp/Decibels.h"
#include "dsp/SpectrumMath.h"
#include "separation/tracker/AWeighting.h"

#include <algorithm>
#include <cmath>

namespace vk
{
//==============================================================================
void PartialTracker::reset() noexcept
{
    association.reset();
    envelopes.reset();
    resultPartials.clear();
    currentMagns.clear();
    timeSmoothPrevMagns.clear();
}

void PartialTracker::prepare (const ProcessSpec& spec)
{
    bufferSize = spec.frameSize;
    sampleRate = (float) spec.sampleRate;
    reset();
    computeAWeights (bufferSize / 2 + 1, sampleRate);
    reserveStorage (spec);
}

void PartialTracker::reserveStorage (const ProcessSpec& spec)
{
    detection.prepare (spec);
    association.prepare (spec);
    envelopes.prepare (spec);

    // Bounds as the parts': fewer than n/2 peaks in a frame of n points.
    const int numValues = std::max (0, bufferSize / 2 + 1);
    const size_t maxPartials = (size_t) (numValues / 2 + 2);
    for (auto* list : { &detectedPartials, &resultPartials, &alivePartials })
        list->reserve (maxPartials);
    for (auto* v : { &currentMagns, &timeSmoothPrevMagns, &scaleScratch })
        v->reserve ((size_t) numValues);

    // Build the mel filter banks of both directions now, so that the first frames on the
    // audio thread allocate nothing either.
    const std::vector<float> zeros ((size_t) numValues, 0.0f);
    const auto bankType = Scale::typeToFilterBankType (xScale);
    scale.applyScaleFilterBank (bankType, &scaleScratch, zeros, sampleRate, numValues);
    scale.applyScaleFilterBankInv (bankType, &scaleScratch, zeros, sampleRate, numValues);
}

//==============================================================================
void PartialTracker::detectPartials()
{
    detection.detect (currentMagns, &detectedPartials);
    resultPartials = detectedPartials;
    // The frame's list moves into the history (swapped: both keep their storage).
    association.push (&detectedPartials);
}

void PartialTracker::filterPartials()
{
    association.associate (&resultPartials);
}

void PartialTracker::extractKetraEnvelope()
{
    alivePartials.clear();
    association.getAlivePartials (&alivePartials);
    envelopes.extract (currentMagns, alivePartials);
}

//==============================================================================
void PartialTracker::setData (const std::vector<float>& magns)
{
    // A non-finite value (from a host feeding NaN or infinity) would poison the smoothing
    // history and the frequency sorts for good; it is taken as silence (x - x is 0 only
    // for finite x). Copy, cleaning and time smoothing run in one pass.
    const size_t n = magns.size();
    currentMagns.resize (n);
    const float* in = magns.data();
    float* out = currentMagns.data();
    if (n > 0 && timeSmoothPrevMagns.size() == n)
    {
        const double c = timeSmoothCoeff;
        const double oneMinusC = 1.0 - c;
        float* prev = timeSmoothPrevMagns.data();
        for (size_t i = 0; i < n; ++i)
        {
            const float x = in[i] - in[i] == 0.0f ? in[i] : 0.0f;
            const auto y = (float) (oneMinusC * x + c * prev[i]);
            out[i] = y;
            prev[i] = y;
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i] - in[i] == 0.0f ? in[i] : 0.0f;
        timeSmoothPrevMagns = currentMagns;
    }

    preProcessDataY (&currentMagns);
    preProcessDataX (&currentMagns);
}

int PartialTracker::aWeightingStartBin (int numBins) const
{
    // Below about 1 kHz the spectrum is left as it is. A rate that gives no positive bin
    // width leaves every bin alone.
    const double binWidth = ((double) sampleRate * 0.5) / numBins;
    const float start = 1000.0f / (float) binWidth;
    if (! (binWidth > 0.0) || ! (start < (float) numBins))
        return numBins;
    return (int) start;
}

void PartialTracker::preProcessAWeighting (std::vector<float>* data, bool reverse) const
{
    const int len = (int) data->size();
    if (len == 0)
        return;

    const int start = std::max (0, aWeightingStartBin (len));
    const int end = std::min (len, (int) aWeights.size());
    // On the normalised axis a weight in dB is an offset of w / 120: one addition per bin
    // instead of the round trip through dB and a division. With the clamp as two selects
    // (NaN passes both, as through std::clamp) the loop vectorises.
    const float sign = reverse ? -1.0f : 1.0f;
    float* d = data->data();
    const float* offsets = aWeightOffsets.data();
    for (int i = start; i < end; ++i)
    {
        float x = d[i] + sign * offsets[i];
        x = x < 0.0f ? 0.0f : x;
        d[i] = x > 1.0f ? 1.0f : x;
    }
}

void PartialTracker::computeAWeights (int numBins, float rate)
{
    AWeighting::computeAWeights (&aWeights, numBins, rate);
    aWeightOffsets.resize (aWeights.size());
    for (size_t i = 0; i < aWeights.size(); ++i)
        aWeightOffsets[i] = aWeights[i] / (AnalysisAxis::maxAmpDB - AnalysisAxis::minAmpDB);
}

void PartialTracker::preProcessDataY (std::vector<float>* data)
{
    Scale::applyScaleForEach (yScale, data, AnalysisAxis::minAmpDB, AnalysisAxis::maxAmpDB);
    preProcessAWeighting (data, true);
}

void PartialTracker::preProcessDataX (std::vector<float>* data)
{
    scale.applyScaleFilterBank (Scale::typeToFilterBankType (xScale), &scaleScratch, *data,
                                 sampleRate, (int) data->size());
    // Swapping keeps both buffers' storage for the next frame.
    data->swap (scaleScratch);
}

//==============================================================================
void PartialTracker::denormData (std::vector<float>* data)
{
    denormPositions (data);
    positionsToAmps (data);
}

void PartialTracker::denormPositions (std::vector<float>* data)
{
    scale.applyScaleFilterBankInv (Scale::typeToFilterBankType (xScale), &scaleScratch, *data,
                                    sampleRate, (int) data->size());
    data->swap (scaleScratch);

    preProcessAWeighting (data, false);
}

void PartialTracker::positionsToAmps (std::vector<float>* data)
{
    Scale::applyScaleForEach (Scale::Type::dBInv, data, AnalysisAxis::minAmpDB, AnalysisAxis::maxAmpDB);
}
} // namespace vk
