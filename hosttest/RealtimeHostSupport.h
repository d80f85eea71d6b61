#pragma once

#include "tests/common/CountingAllocator.h"
#include "tests/common/Noise.h"

#include <algorithm>
#include <string>
#include <vector>

// Shared by the real-time tests of the built VST3 and LV2: the cases, the worst counts of a run
// and the input.
namespace vktest::realtime
{
inline constexpr double rate = 44100.0;
inline constexpr int blocksPerRun = 48;

struct Case
{
    int block;
    bool refined;
    bool parts;
    bool editor;
};

inline std::string describe (const Case& c)
{
    return std::to_string (c.block) + "_" + (c.refined ? "Refined" : "Classic") + (c.parts ? "_parts" : "")
           + (c.editor ? "_editor" : "");
}

// What the audio thread saw over a run: the largest counts of any one block.
struct Counts
{
    long allocatorCalls = 0;
    long locks = 0;
    std::string what = "none";
};

inline void note (Counts& worst, const vktest::AllocationScope& scope)
{
    if (scope.allocatorCalls() > worst.allocatorCalls)
    {
        worst.allocatorCalls = scope.allocatorCalls();
        worst.what = scope.describe();
    }
    worst.locks = std::max (worst.locks, scope.locks());
}

inline std::vector<float> noise (int length, unsigned seed)
{
    return whiteNoise (length, seed, 0.3f);
}
} // namespace vktest::realtime
