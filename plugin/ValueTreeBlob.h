#pragma once

#include <cstddef>

namespace vk
{
// Checks that bytes hold a value tree in the framework's binary format that can be read safely:
// every count fits in the bytes that remain, nesting is shallow, and values are plain numbers,
// booleans or strings. The framework's reader trusts the counts, so a damaged project could
// otherwise make it loop for billions of entries or allocate gigabytes while the host loads it.
namespace ValueTreeBlob
{
bool isReadable (const void* data, size_t size) noexcept;
} // namespace ValueTreeBlob
} // namespace vk

// The same check under a plain global name, for the framework's VST3 wrapper, which reads its
// own private trailer of the saved state with the same reader.
bool vornKetraIsReadableValueTree (const void* data, size_t size) noexcept;
