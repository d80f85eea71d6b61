#pragma once

namespace vk
{
// How the frame is split. Classic is the original tracker-and-envelope mask, kept so that
// projects saved before Refined existed sound as they did.
enum class SeparationMode
{
    classic = 0,
    refined = 1
};
} // namespace vk
