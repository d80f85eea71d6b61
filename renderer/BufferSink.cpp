#include "renderer/BufferSink.h"

namespace vk
{
bool BufferSink::write (const float* const* channels, int numFrames, std::string& error)
{
    if (numFrames > buffer.getNumSamples() - position)
    {
        error = "render longer than its buffer";
        return false;
    }
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, position, channels[c], numFrames);
    position += numFrames;
    return true;
}
} // namespace vk
