#pragma once

#include "dsp/Span.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vk
{
// Ring-buffer delay line of a whole number of samples whose length can change while audio
// runs without clearing it. Used by one thread at a time (the audio thread while audio runs,
// or the preparing thread).
class Delay
{
public:
    // Stores the delay (rounded to the nearest whole sample; negative or NaN values mean no
    // delay) and allocates nothing: until prepared, the line passes its input through.
    explicit Delay (float initialDelay = 0.0f) noexcept : delay (initialDelay) {}
    Delay (const Delay&) = delete;
    Delay& operator= (const Delay&) = delete;

    // Allocates: makes room so that setDelay never allocates up to this many samples, and
    // builds the line at the current delay, filled with zeros.
    void prepare (int maxDelaySamples);

    // Changes the length of a running line and keeps its samples: lengthening by k repeats the
    // most recent input k more times, shortening by k drops the k most recent inputs, so the
    // output stays continuous. Allocates only beyond the room prepare made; before prepare it
    // only stores the delay.
    void setDelay (float delay);

    // Pushes x and returns the input of D samples before (x itself for D = 0).
    float processSample (float x) noexcept
    {
        if (line.empty())
            return x; // not prepared
        line[(size_t) writePos] = x;
        const float y = line[(size_t) readPos];
        writePos = readPos;
        if (++readPos == (int64_t) line.size())
            readPos = 0;
        return y;
    }

    void processSamples (Span<float> samples) noexcept;

    // Fills the line with zeros.
    void reset() noexcept;

private:
    static int toWholeSamples (float delay);

    // The line holds D + 1 samples: the D waiting to come out and, at writePos, the one that
    // has just come out and is overwritten next. The most recent input sits just before
    // writePos, and readPos follows writePos.
    float delay;
    std::vector<float> line;
    int64_t readPos = 0;
    int64_t writePos = 0;
};
} // namespace vk
