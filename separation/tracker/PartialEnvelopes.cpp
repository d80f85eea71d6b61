#include "separation/tracker/PartialEnvelopes.h"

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

void PartialEnvelopes::prepare (const ProcessSpec& spec)
{
    const auto numValues = (size_t) spec.numBins();
    for (auto* v : { &harmonicEnvelope, &ketraEnvelope, &timeSmoothPrev, &keepScratch, &ketraCopy })
        v->reserve (numValues);

    // The history's slots get their storage now, so that the first frames on the audio
    // thread allocate nothing either.
    islandHistory.allocate (islandHistoryLength, std::vector<float> (numValues, 0.0f));
    reset();
}

void PartialEnvelopes::reset() noexcept
{
    harmonicEnvelope.clear();
    ketraEnvelope.clear();
    timeSmoothPrev.clear();
    islandHistory.clear();
}

void PartialEnvelopes::extract (const std::vector<float>& frame, const std::vector<Partial>& alivePartials)
{
    split (frame, alivePartials);
    timeSmooth (&ketraEnvelope);
}

void PartialEnvelopes::split (const std::vector<float>& frame, const std::vector<Partial>& alivePartials)
{
    harmonicEnvelope = frame;
    for (size_t i = 0; i < std::min<size_t> (2, harmonicEnvelope.size()); ++i)
        harmonicEnvelope[i] = zeroValue;
    keepOnlyPartials (alivePartials, &harmonicEnvelope);

    ketraEnvelope = frame;
    BufferMath::subtractBuffers (&ketraEnvelope, harmonicEnvelope);
    BufferMath::clipMin (&ketraEnvelope, 0.0f);

    // The fill below starts a leading gap from 0; a tiny defined value just before the
    // first ketra value keeps the points under it near 0 instead of a ramp up to it.
    const auto firstKetra = std::find_if (ketraEnvelope.begin(), ketraEnvelope.end(),
                                          [] (float v) { return v > zeroLevel; });
    if (firstKetra != ketraEnvelope.end())
    {
        const auto i = firstKetra - ketraEnvelope.begin();
        if (i - 1 > 0)
            ketraEnvelope[(size_t) (i - 1)] = zeroValue;
    }

    removeIslands (&ketraEnvelope);
    EnvelopeGapFill::fill (&ketraEnvelope);
}

void PartialEnvelopes::keepOnlyPartials (const std::vector<Partial>& partials, std::vector<float>* data)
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

void PartialEnvelopes::removeIslands (std::vector<float>* ketra)
{
    // Copied into slots of the same length: no allocation once the sizes have settled.
    if (! islandHistory.full())
    {
        islandHistory.push() = *ketra;
        return;
    }

    ketraCopy = *ketra;

    auto& v = *ketra;
    const int n = (int) v.size();

    // A run from point 0 on is never an island.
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
        for (int h = 0; h < islandHistory.size() && ! seenBefore; ++h)
        {
            const auto& past = islandHistory[h];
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

    islandHistory.push() = ketraCopy;
}

void PartialEnvelopes::timeSmooth (std::vector<float>* ketra)
{
    // A previous frame of another length (a size change without reset) cannot be blended:
    // the frame then counts as a first frame.
    if (! timeSmoothPrev.empty() && ! ketra->empty() && timeSmoothPrev.size() == ketra->size())
    {
        const double c = timeSmoothCoeff;
        const double oneMinusC = 1.0 - c;
        auto& v = *ketra;
        const auto& p = timeSmoothPrev;
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = (float) (oneMinusC * v[i] + c * p[i]);
    }

    timeSmoothPrev = *ketra;
}
} // namespace vk
