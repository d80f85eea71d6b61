#pragma once

#include "renderer/AudioSink.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vk
{
// Collects a render in memory; the buffer is sized by the caller.
class BufferSink : public AudioSink
{
public:
    explicit BufferSink (juce::AudioBuffer<float>& destination) : buffer (destination) {}

    bool write (const float* const* channels, int numFrames, std::string& error) override;

private:
    juce::AudioBuffer<float>& buffer;
    int position = 0;
};
} // namespace vk
