#include "clap/ClapStateFormat.h"

#include "plugin/ValueTreeBlob.h"

#include <cstring>

namespace vk::ClapStateFormat
{
namespace
{
constexpr const char* trailerId = "JUCEPrivateData";
constexpr const char* bypassProperty = "Bypass";
} // namespace

juce::MemoryBlock write (const juce::MemoryBlock& processorBlob, bool bypassed)
{
    juce::MemoryBlock out (processorBlob);
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData (trailerId);
    privateData.setProperty (bypassProperty, juce::var (bypassed), nullptr);
    privateData.writeToStream (extra);
    extra.writeInt64 ((juce::int64) (extra.getDataSize() - sizeof (juce::int64)));
    extra << trailerId;
    out.append (extra.getData(), extra.getDataSize());
    return out;
}

std::optional<Parts> read (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;
    const auto* bytes = static_cast<const char*> (data);
    const size_t idSize = std::strlen (trailerId);
    Parts parts;
    parts.blobSize = size;

    if (size >= idSize + sizeof (uint64_t) && std::memcmp (bytes + size - idSize, trailerId, idSize) == 0)
    {
        uint64_t privateSize = 0;
        std::memcpy (&privateSize, bytes + size - idSize - sizeof (uint64_t), sizeof (uint64_t));
        privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
        // The zero in front of the tree, the tree, its size and the text.
        const uint64_t trailerSize = sizeof (uint64_t) + privateSize + sizeof (uint64_t) + idSize;
        if (privateSize > size || trailerSize > size)
            return std::nullopt;
        parts.blobSize = size - (size_t) trailerSize;
        const char* tree = bytes + parts.blobSize + sizeof (uint64_t);
        if (privateSize > 0)
        {
            if (! ValueTreeBlob::isReadable (tree, (size_t) privateSize))
                return std::nullopt;
            const auto privateData = juce::ValueTree::readFromData (tree, (size_t) privateSize);
            if (privateData.hasProperty (bypassProperty))
                parts.bypassed = (bool) privateData.getProperty (bypassProperty);
        }
    }

    if (parts.blobSize == 0 || ! ValueTreeBlob::isReadable (bytes, parts.blobSize))
        return std::nullopt;
    return parts;
}
} // namespace vk::ClapStateFormat
