#include "renderer/OfflineRenderer.h"

#include "engine/VornKetraEngine.h"

#include <algorithm>
#include <random>

namespace vk
{
juce::AudioBuffer<float> OfflineRenderer::render (const juce::AudioBuffer<float>& input, double sampleRate,
                                                  const Settings& settings, const Progress& progress)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    const int maxBlock = settings.randomBlocksSeed ? 4096 : std::max (1, settings.blockSize);

    EngineParameters parameters;
    for (const auto& [id, value] : settings.parameters)
        if (const auto info = findParameter (id))
            info->set (parameters, std::clamp (value, info->minValue, info->maxValue));

    VornKetraEngine engine;
    engine.setParameters (parameters);
    engine.prepare (sampleRate, maxBlock, channels);
    const int latency = engine.getLatencySamples();
    const int total = length + latency;

    juce::AudioBuffer<float> output (channels, length);
    output.clear();
    juce::AudioBuffer<float> block (channels, maxBlock);
    std::mt19937 rng (settings.randomBlocksSeed.value_or (0));
    std::uniform_int_distribution<int> randomLength (1, 4096);

    double lastReported = -1.0;
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (total - pos, settings.randomBlocksSeed ? randomLength (rng) : maxBlock);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
        view.clear();
        const int fromInput = std::max (0, std::min (n, length - pos));
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                view.copyFrom (c, 0, input, c, pos, fromInput);

        engine.setParameters (parameters);
        engine.process (view.getArrayOfWritePointers(), channels, n);

        // Output sample pos + i belongs to input position pos + i - latency.
        const int firstKept = std::max (0, latency - pos);
        for (int i = firstKept; i < n; ++i)
        {
            const int dst = pos + i - latency;
            if (dst >= length)
                break;
            for (int c = 0; c < channels; ++c)
                output.setSample (c, dst, view.getSample (c, i));
        }
        pos += n;

        const double done = (double) pos / (double) total;
        if (progress && done - lastReported >= 0.01)
        {
            progress (done);
            lastReported = done;
        }
    }
    if (progress && lastReported < 1.0)
        progress (1.0);
    return output;
}
} // namespace vk
