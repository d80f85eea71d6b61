#pragma once

#include <vector>

namespace vk
{
// Window shapes for the frame engine.
namespace Window
{
    // Symmetric Hann window over the whole vector: w[j] = 0.5 (1 - cos (2 pi j / (L - 1))),
    // zero at both ends. A vector of length 1 gets 1; an empty vector is left alone.
    void makeWindowHann (std::vector<float>* window);
} // namespace Window
} // namespace vk
