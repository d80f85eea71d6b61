#include "quality/SeededRandom.h"

#include <cmath>

namespace vk
{
uint64_t SeededRandom::mix (uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t SeededRandom::next()
{
    const uint64_t z = mix (state);
    state += 0x9E3779B97F4A7C15ull;
    return z;
}

double SeededRandom::uniform()
{
    return ((double) (next() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

double SeededRandom::gaussian()
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    return std::sqrt (-2.0 * std::log (uniform())) * std::cos (twoPi * uniform());
}
} // namespace vk
