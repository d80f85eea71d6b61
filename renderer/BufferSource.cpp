#include "renderer/BufferSource.h"

#include <algorithm>

namespace vk
{
BufferSource::BufferSource (const juce::AudioBuffer<float>& b, double rate) : buffer (b), sampleRate (rate) {}

bool BufferSource::read (float* const* channels, int numFrames, std::string& error)
{
    if (numFrames > buffer.getNumSamples() - position)
    {
        error = "read past the end of the buffer";
        return false;
    }
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        std::copy_n (buffer.getReadPointer (c, position), numFrames, channels[c]);
    position += numFrames;
    return true;
}
} // namespace vk
