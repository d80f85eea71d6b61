#pragma once

#include <cstdint>

namespace vk
{
// SplitMix64: tiny, well mixed, and the same on every machine (std:: distributions are not), so a
// generated signal is the same sample for sample everywhere.
class SeededRandom
{
public:
    explicit SeededRandom (uint64_t seed) : state (seed) {}

    uint64_t next();

    // Uniform in (0, 1).
    double uniform();

    double uniform (double lo, double hi) { return lo + (hi - lo) * uniform(); }

    // Box-Muller; the second value of each pair is dropped, for simplicity.
    double gaussian();

    // One well-mixed number from a key: offsets and seeds derived from names and indices.
    static uint64_t mix (uint64_t key);

private:
    uint64_t state;
};
} // namespace vk
