#pragma once

namespace vk
{
// The amplitude axis the tracker works on: dB mapped linearly to 0 … 1.
namespace AnalysisAxis
{
    constexpr float minAmpDB = -120.0f;
    constexpr float maxAmpDB = 0.0f;
} // namespace AnalysisAxis
} // namespace vk
