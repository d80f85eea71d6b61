#include "dsp/Delay.h"

#include "dsp/BufferMath.h"

#include <algorithm>
#include <cmath>

namespace vk
{
void Delay::setDelay (float d)
{
    delay = d;
    if (line.empty())
        return; // prepare builds the line

    const int oldLength = (int) line.size();
    const int newLength = toWholeSamples (d) + 1;
    const int w = (int) writePos;

    if (newLength > oldLength)
    {
        const int k = newLength - oldLength;
        const float mostRecent = line[(size_t) (w > 0 ? w - 1 : oldLength - 1)];

        // Inserted right after the most recent input; the slot to write next moves up with them.
        BufferMath::insertValues (&line, w, k, mostRecent);
        writePos = w + k;
    }
    else if (newLength < oldLength)
    {
        const int k = oldLength - newLength;
        const int end = w > 0 ? w - 1 : oldLength - 1;

        // Drops the k most recent inputs in place (erasing never allocates, so a shorter
        // latency can be set on the audio thread); the slot that followed them is written next.
        const int first = end + 1 - k;
        if (first >= 0)
        {
            line.erase (line.begin() + first, line.begin() + end + 1);
            writePos = first % newLength;
        }
        else
        {
            line.erase (line.begin() + (oldLength + first), line.end());
            line.erase (line.begin(), line.begin() + end + 1);
            writePos = 0;
        }
    }
    else
    {
        return;
    }

    readPos = writePos + 1 == (int64_t) line.size() ? 0 : writePos + 1;
}

void Delay::prepare (int maxDelaySamples)
{
    const int length = toWholeSamples (delay) + 1;
    line.clear();
    line.reserve ((size_t) std::max (length, std::max (0, maxDelaySamples) + 1));
    line.assign ((size_t) length, 0.0f);
    writePos = 0;
    readPos = length > 1 ? 1 : 0;
}

void Delay::processSamples (Span<float> samples) noexcept
{
    for (float& s : samples)
        s = processSample (s);
}

void Delay::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

int Delay::toWholeSamples (float d)
{
    // Fractional delays are never set by the plug-in; the nearest whole sample is used.
    if (! (d > 0.0f))
        return 0;

    const float maxDelay = 1.0e9f;
    return (int) std::lround (std::min (d, maxDelay));
}
} // namespace vk
