#pragma once

#include <cstdint>
#include <string>

namespace vk
{
// Where the renderer's samples come from: a file or a buffer, read front to back in blocks.
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    virtual int getNumChannels() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int64_t getLength() const = 0; // frames

    // Fills numFrames frames of every channel; false (and an error text) when the data can't be read.
    virtual bool read (float* const* channels, int numFrames, std::string& error) = 0;
};
} // namespace vk
