#include "separation/PartialTracker.h"

#include "dsp/Decibels.h"
#include "dsp/SpectrumMath.h"
#include "separation/AWeighting.h"

#include <algorithm>
#include <cmath>

namespace vk
{
std::atomic<int64_t> PartialTracker::Partial::_currentId { 0 };

void PartialTracker::Partial::genNewId()
{
    id = _currentId.fetch_add (1, std::memory_order_relaxed);
}

//==============================================================================
PartialTracker::PartialTracker (int size, float rate)
    : bufferSize (size), sampleRate (rate), scale (std::make_unique<Scale>())
{
    computeAWeights (bufferSize / 2 + 1, sampleRate);
    reserveStorage();
}

PartialTracker::~PartialTracker() = default;

void PartialTracker::reset() noexcept
{
    for (auto& entry : partialsHistory.allSlots())
        entry.clear();
    partialsHistory.clear();

    resultPartials.clear();
    noiseEnvelope.clear();
    harmonicEnvelope.clear();
    currentMagns.clear();
    timeSmoothPrevMagns.clear();
    timeSmoothPrevNoise.clear();

    noiseHistory.clear();
}

void PartialTracker::prepare (int size, float rate)
{
    bufferSize = size;
    sampleRate = rate;
    reset();
    computeAWeights (bufferSize / 2 + 1, sampleRate);
    reserveStorage();
}

void PartialTracker::reserveStorage()
{
    // A peak needs a rising bin and a foot on each side, so a frame of n points holds fewer
    // than n/2 of them; full-scale white noise gives about n/5 on the mel axis. A tracked
    // list adds the zombie copies of lost tracks, which the same bound covers in practice;
    // a list that ever needs more keeps what it grew to. The amplitude-greedy association
    // is not on the frame path and reserves nothing.
    const int numValues = std::max (0, bufferSize / 2 + 1);
    const size_t maxPartials = (size_t) (numValues / 2 + 2);

    if (partialsHistory.capacity() != 2)
        partialsHistory.allocate (2);
    for (auto& entry : partialsHistory.allSlots())
        entry.reserve (maxPartials);
    for (auto* list : { &resultPartials, &currentPartials, &prevSorted, &alivePartials, &detectedPartials,
                        &gluedPartials, &remainingPartials, &associatedPartials, &mergedPartials })
        list->reserve (maxPartials);

    peakSpans.reserve (maxPartials);
    scanBits.reserve ((size_t) (4 * ((numValues + 63) / 64)));
    groupMembers.reserve (maxPartials);
    partialsByLeftFoot.reserve (maxPartials);
    ownerOf.reserve (maxPartials);
    prevIdIndex.reserve (maxPartials);
    tolerances.reserve (maxPartials);
    for (auto* v : { &curFreqs, &prevFreqs })
        v->reserve (maxPartials);
    for (auto* v : { &curIds, &prevIds })
        v->reserve (maxPartials);
    takenFrom.reserve (maxPartials);

    for (auto* v : { &currentMagns, &noiseEnvelope, &harmonicEnvelope,
                     &timeSmoothPrevMagns, &timeSmoothPrevNoise, &scaleScratch, &keepScratch, &noiseCopy })
        v->reserve ((size_t) numValues);

    // Build the mel filter banks of both directions and give the four slots of the
    // musical-noise history their storage now, so that the first frames on the audio
    // thread allocate nothing either.
    const std::vector<float> zeros ((size_t) numValues, 0.0f);
    const auto bankType = Scale::typeToFilterBankType (xScale);
    scale->applyScaleFilterBank (bankType, &scaleScratch, zeros, sampleRate, numValues);
    scale->applyScaleFilterBankInv (bankType, &scaleScratch, zeros, sampleRate, numValues);

    noiseHistory.allocate (noiseHistoryLength, zeros);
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

void PartialTracker::smoothWithPrevious (std::vector<float>* values, std::vector<float>* prev, float coeff) const
{
    // A previous frame of another length (a size change without reset) cannot be blended:
    // the frame then counts as a first frame.
    if (! prev->empty() && ! values->empty() && prev->size() == values->size())
    {
        const double c = coeff;
        const double oneMinusC = 1.0 - c;
        auto& v = *values;
        const auto& p = *prev;
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (float) (oneMinusC * v[i] + c * p[i]);
    }

    *prev = *values;
}

void PartialTracker::preProcessTimeSmooth (std::vector<float>* magns)
{
    smoothWithPrevious (magns, &timeSmoothPrevMagns, timeSmoothCoeff);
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

float PartialTracker::processAWeighting (int binNum, int numBins, float value, bool reverse) const
{
    if (numBins <= 0 || binNum <= aWeightingStartBin (numBins) || binNum >= (int) aWeights.size())
        return value;

    const float dB = (value - 1.0f) * 120.0f;
    const float w = aWeights[(size_t) binNum];
    const float corrected = reverse ? dB - w : dB + w;
    return std::clamp (corrected / 120.0f + 1.0f, 0.0f, 1.0f);
}

void PartialTracker::computeAWeights (int numBins, float rate)
{
    AWeighting::computeAWeights (&aWeights, numBins, rate);
    aWeightOffsets.resize (aWeights.size());
    for (size_t i = 0; i < aWeights.size(); ++i)
        aWeightOffsets[i] = aWeights[i] / (maxAmpDB - minAmpDB);
}

void PartialTracker::preProcessDataY (std::vector<float>* data)
{
    Scale::applyScaleForEach (yScale, data, minAmpDB, maxAmpDB);
    preProcessAWeighting (data, true);
}

void PartialTracker::preProcessDataX (std::vector<float>* data)
{
    scale->applyScaleFilterBank (Scale::typeToFilterBankType (xScale), &scaleScratch, *data,
                                 sampleRate, (int) data->size());
    // Swapping keeps both buffers' storage for the next frame.
    data->swap (scaleScratch);
}

void PartialTracker::preProcessDataXY (std::vector<float>* data)
{
    preProcessDataY (data);
    preProcessDataX (data);
}

//==============================================================================
void PartialTracker::denormData (std::vector<float>* data)
{
    denormPositions (data);
    positionsToAmps (data);
}

void PartialTracker::denormPositions (std::vector<float>* data)
{
    scale->applyScaleFilterBankInv (Scale::typeToFilterBankType (xScale), &scaleScratch, *data,
                                    sampleRate, (int) data->size());
    data->swap (scaleScratch);

    preProcessAWeighting (data, false);
}

void PartialTracker::positionsToAmps (std::vector<float>* data)
{
    Scale::applyScaleForEach (Scale::DB_INV, data, minAmpDB, maxAmpDB);
}

int PartialTracker::denormBinIndex (int index) const
{
    const float x = (float) (index / (bufferSize * 0.5));
    const float y = Scale::applyScale (xScaleInv, x, 0.0f, (float) (sampleRate * 0.5));
    int r = (int) roundf ((float) (y * (float) bufferSize * 0.5));

    const int top = (int) (bufferSize * 0.5 - 1);
    if (r > top)
        r = top;
    if (r < 0)
        r = 0;
    return r;
}

void PartialTracker::denormPartials (std::vector<Partial>* partials) const
{
    const float nyquist = (float) (sampleRate * 0.5);
    const int numBins = bufferSize / 2 + 1;
    const float binWidth = sampleRate / (float) bufferSize;

    for (auto& p : *partials)
    {
        const float y = Scale::applyScale (xScaleInv, p.freq, 0.0f, nyquist);
        p.freq = (float) (y * (double) sampleRate * 0.5);

        const int bin = (int) (p.freq / binWidth);
        p.amp = processAWeighting (bin, numBins, p.amp, false);
        p.amp = Scale::applyScale (yScaleInv, p.amp, minAmpDB, maxAmpDB);

        p.leftIndex = denormBinIndex (p.leftIndex);
        p.peakIndex = denormBinIndex (p.peakIndex);
        p.rightIndex = denormBinIndex (p.rightIndex);
    }
}

void PartialTracker::partialsAmpToAmpDB (std::vector<Partial>* partials)
{
    for (auto& p : *partials)
        p.amp = Decibels::ampToDB (p.amp);
}
} // namespace vk
