// Envelopes of PartialTracker: the harmonic envelope is the spectrum inside the alive
// partials' spans; the noise envelope is the rest, with the gaps interpolated, islands of
// musical noise removed and smoothed over time.

#include "separation/PartialTracker.h"

#include "dsp/BufferMath.h"
#include "dsp/EnvelopeGapFill.h"

#include <algorithm>

namespace vk
{
namespace
{
constexpr double zeroLevel = 1e-15;
constexpr float zeroValue = 1e-15f;
constexpr double islandLevel = 1e-8;
} // namespace

void PartialTracker::extractNoiseEnvelope()
{
    extractNoiseEnvelopeSimple();
    timeSmoothNoise (&noiseEnvelope);
}

void PartialTracker::extractNoiseEnvelopeSimple()
{
    alivePartials.clear();
    getAlivePartials (&alivePartials);

    harmonicEnvelope = currentMagns;
    for (size_t i = 0; i < std::min<size_t> (2, harmonicEnvelope.size()); ++i)
        harmonicEnvelope[i] = zeroValue;
    keepOnlyPartials (alivePartials, &harmonicEnvelope);

    noiseEnvelope = currentMagns;
    BufferMath::subtractBuffers (&noiseEnvelope, harmonicEnvelope);
    BufferMath::clipMin (&noiseEnvelope, 0.0f);

    // The fill below starts a leading gap from 0; a tiny defined value just before the
    // first noise keeps the bins under it near 0 instead of a ramp up to that noise.
    const auto firstNoise = std::find_if (noiseEnvelope.begin(), noiseEnvelope.end(),
                                          [] (float v) { return v > zeroLevel; });
    if (firstNoise != noiseEnvelope.end())
    {
        const auto i = firstNoise - noiseEnvelope.begin();
        if (i - 1 > 0)
            noiseEnvelope[(size_t) (i - 1)] = zeroValue;
    }

    processMusicalNoise (&noiseEnvelope);
    EnvelopeGapFill::fill (&noiseEnvelope);
}

void PartialTracker::keepOnlyPartials (const std::vector<Partial>& partials, std::vector<float>* data)
{
    const int n = (int) data->size();
    keepScratch.assign ((size_t) n, 0.0f);

    for (const auto& p : partials)
    {
        const int left = p.leftIndex;
        const int right = p.rightIndex;
        if (left < 0 || left >= n || right >= n || left > right)
            continue;
        std::copy (data->begin() + left, data->begin() + right + 1, keepScratch.begin() + left);
    }

    data->swap (keepScratch);
}

void PartialTracker::processMusicalNoise (std::vector<float>* noise)
{
    // Copied into slots of the same length: no allocation once the sizes have settled.
    if (! noiseHistory.full())
    {
        noiseHistory.push() = *noise;
        return;
    }

    noiseCopy = *noise;

    auto& v = *noise;
    const int n = (int) v.size();

    // A run of noise from bin 0 on is never an island.
    int k = 0;
    while (k < n && ! (v[(size_t) k] < islandLevel))
        ++k;

    while (k < n)
    {
        if (! (v[(size_t) k] > islandLevel))
        {
            ++k;
            continue;
        }

        const int start = k;
        int end = k;
        while (end + 1 < n && ! (v[(size_t) (end + 1)] < islandLevel))
            ++end;

        bool seenBefore = false;
        for (int h = 0; h < noiseHistory.size() && ! seenBefore; ++h)
        {
            const auto& past = noiseHistory[h];
            const int last = std::min (end, (int) past.size() - 1);
            for (int b = start; b <= last; ++b)
            {
                if (past[(size_t) b] > islandLevel)
                {
                    seenBefore = true;
                    break;
                }
            }
        }

        if (! seenBefore)
            std::fill (v.begin() + start, v.begin() + end + 1, 0.0f);

        k = end + 1;
    }

    noiseHistory.push() = noiseCopy;
}

void PartialTracker::timeSmoothNoise (std::vector<float>* noise)
{
    smoothWithPrevious (noise, &timeSmoothPrevNoise, timeSmoothNoiseCoeff);
}
} // namespace vk
