#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

namespace vk
{
// The saved state, byte for byte as the VST3 writes it: the processor's blob, then the
// framework's private trailer (a zero, a value tree holding the host's bypass, its size and the
// text "JUCEPrivateData"). A project moves between the formats either way; a blob without the
// trailer (the LV2's) loads too.
namespace ClapStateFormat
{
juce::MemoryBlock write (const juce::MemoryBlock& processorBlob, bool bypassed);

struct Parts
{
    size_t blobSize = 0;             // the processor's blob is the first blobSize bytes
    std::optional<bool> bypassed;    // when the trailer holds it
};

// Splits a saved state; nothing when the bytes can't be one (a trailer that doesn't fit, a
// damaged tree, no blob).
std::optional<Parts> read (const void* data, size_t size);
} // namespace ClapStateFormat
} // namespace vk
