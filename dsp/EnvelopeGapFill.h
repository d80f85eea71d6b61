#pragma once

#include <vector>

namespace vk
{
// Linear interpolation over the gaps (values <= 0) of an envelope, with the same results as
// BufferMath::fillMissingValues (values, false, 0), bit for bit. A noise envelope is mostly
// defined values, for which that loop rewrites each value with itself; here runs of
// defined, finite values are skipped four at a time and only the gaps are computed.
// Allocation-free, audio-thread safe.
namespace EnvelopeGapFill
{
    void fill (std::vector<float>* values);
} // namespace EnvelopeGapFill
} // namespace vk
