#include "renderer/OfflineRenderer.h"

#include "renderer/BufferSink.h"
#include "renderer/BufferSource.h"
#include "renderer/StreamRenderer.h"

namespace vk
{
juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input, double sampleRate,
                                                  const Settings& settings, const Progress& progress)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    output.clear();
    BufferSource source (input, sampleRate);
    BufferSink sink (output);
    StreamRenderer::Settings streamSettings;
    streamSettings.blockSize = settings.blockSize;
    streamSettings.randomBlocksSeed = settings.randomBlocksSeed;
    // A buffer source and sink can't fail: they are sized for each other.
    StreamRenderer::render (source, { { settings.parameters, { &sink } } }, streamSettings, progress);
    return output;
}
} // namespace vk
