#include "engine/DisplayTap.h"

#include <algorithm>

namespace vk
{
void DisplayTap::publish (int numBins) noexcept
{
    slots[(size_t) back].numBins = std::clamp (numBins, 0, maxBins);
    // Release: the slot's contents become visible with the index; acquire: the slot taken
    // back is one the reader has finished with.
    back = middle.exchange (back | newFlag, std::memory_order_acq_rel) & indexMask;
}

bool DisplayTap::read (std::vector<float>* ketraOut, std::vector<float>* harmonicOut, std::vector<float>* outputOut)
{
    if ((middle.load (std::memory_order_relaxed) & newFlag) == 0)
        return false;

    front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
    const auto& slot = slots[(size_t) front];
    std::vector<float>* outs[numSpectra] = { ketraOut, harmonicOut, outputOut };
    for (int s = 0; s < numSpectra; ++s)
        if (outs[s] != nullptr)
            outs[s]->assign (slot.data[(size_t) s].begin(), slot.data[(size_t) s].begin() + slot.numBins);
    return true;
}
} // namespace vk
