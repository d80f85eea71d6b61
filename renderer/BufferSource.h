#pragma once

#include "renderer/AudioSource.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vk
{
// An in-memory buffer as a source, for the demo and for renders of buffers.
class BufferSource : public AudioSource
{
public:
    BufferSource (const juce::AudioBuffer<float>& buffer, double sampleRate);

    int getNumChannels() const override { return buffer.getNumChannels(); }
    double getSampleRate() const override { return sampleRate; }
    int64_t getLength() const override { return buffer.getNumSamples(); }
    bool read (float* const* channels, int numFrames, std::string& error) override;

private:
    const juce::AudioBuffer<float>& buffer;
    double sampleRate;
    int position = 0;
};
} // namespace vk
