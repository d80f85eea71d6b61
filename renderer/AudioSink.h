#pragma once

#include <string>

namespace vk
{
// Where a rendered signal goes: a file or a buffer, written front to back in blocks.
class AudioSink
{
public:
    virtual ~AudioSink() = default;

    // False (and an error text) when the block could not be stored completely.
    virtual bool write (const float* const* channels, int numFrames, std::string& error) = 0;
};
} // namespace vk
