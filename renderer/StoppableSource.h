#pragma once

#include "renderer/AudioSource.h"

#include <atomic>

namespace vk
{
// Passes another source through until a flag is raised; then the next read fails, which ends
// the render that reads it like any read error: its temporary files are removed.
class StoppableSource : public AudioSource
{
public:
    StoppableSource (AudioSource& source, const std::atomic<bool>& stop) : source (source), stop (stop) {}

    int getNumChannels() const override { return source.getNumChannels(); }
    double getSampleRate() const override { return source.getSampleRate(); }
    int64_t getLength() const override { return source.getLength(); }
    bool read (float* const* channels, int numFrames, std::string& error) override;

    static constexpr const char* stoppedError = "stopped";

private:
    AudioSource& source;
    const std::atomic<bool>& stop;
};
} // namespace vk
