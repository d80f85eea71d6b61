#pragma once

#include "dsp/Span.h"

#include <algorithm>
#include <vector>

namespace vktest
{
// Sizes a test's vector to n samples (none for n < 0) and views all of it, for the calls that
// fill a view of prepared storage.
inline vk::Span<float> sized (std::vector<float>& v, int n)
{
    v.resize ((size_t) std::max (0, n));
    return v;
}
} // namespace vktest
