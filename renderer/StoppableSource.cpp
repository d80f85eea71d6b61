#include "renderer/StoppableSource.h"

namespace vk
{
bool StoppableSource::read (float* const* channels, int numFrames, std::string& error)
{
    if (stop.load())
    {
        error = stoppedError;
        return false;
    }
    return source.read (channels, numFrames, error);
}
} // namespace vk
