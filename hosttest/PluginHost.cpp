#include "hosttest/PluginHost.h"

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (const juce::String& bundlePath, double sampleRate,
                                                             int blockSize, juce::String& error,
                                                             juce::PluginDescription* description)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, bundlePath);
    if (types.isEmpty())
    {
        error = "no plug-in found in " + bundlePath;
        return nullptr;
    }
    if (description != nullptr)
        *description = *types[0];

    auto instance = formats.createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::AudioBuffer<float> PluginHost::process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockLengths)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, length);
    juce::MidiBuffer midi;

    int maxLength = 1;
    for (int n : blockLengths)
        maxLength = std::max (maxLength, n);
    juce::AudioBuffer<float> block (std::max (channels, plugin.getTotalNumOutputChannels()), maxLength);

    size_t next = 0;
    for (int pos = 0; pos < length;)
    {
        const int n = std::min (length - pos, blockLengths[next++ % blockLengths.size()]);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        view.clear();
        for (int c = 0; c < channels; ++c)
            view.copyFrom (c, 0, input, c, pos, n);
        plugin.processBlock (view, midi);
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, pos, view, c, 0, n);
        pos += n;
    }
    return output;
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
