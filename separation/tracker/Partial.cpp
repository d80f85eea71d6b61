#include "separation/tracker/Partial.h"

#include <algorithm>

namespace vk
{
std::atomic<int64_t> Partial::nextId { 0 };

void Partial::genNewId()
{
    id = nextId.fetch_add (1, std::memory_order_relaxed);
}

void Partial::sortByFreq (std::vector<Partial>* partials)
{
    // Only a strictly increasing list is left as it is: among equal frequencies the order
    // is the one std::sort leaves.
    auto& list = *partials;
    const auto notBefore = [] (const Partial& a, const Partial& b) { return ! freqLess (a, b); };
    if (std::adjacent_find (list.begin(), list.end(), notBefore) != list.end())
        std::sort (list.begin(), list.end(), freqLess);
}
} // namespace vk
