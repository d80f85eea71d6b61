#include "hosttest/PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace vk
{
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

    prepare (*instance, sampleRate, blockSize);
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::loadLv2 (const juce::String& bundleFolder, const juce::String& uri,
                                                                double sampleRate, int blockSize, juce::String& error)
{
    juce::LV2PluginFormat format;
    if (! format.searchPathsForPlugins (juce::FileSearchPath (bundleFolder), false).contains (uri))
    {
        error = "no LV2 plug-in " + uri + " in " + bundleFolder;
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        error = "cannot describe " + uri;
        return nullptr;
    }

    // The same format object: its plug-in world is the one that has read the bundle folder.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    prepare (*instance, sampleRate, blockSize);
    return instance;
}

juce::AudioBuffer<float> PluginHost::process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                              const std::vector<int>& blockLengths, bool allOutputs,
                                              const std::function<void (int)>& beforeBlock)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    const int outChannels = allOutputs ? plugin.getTotalNumOutputChannels() : channels;
    juce::AudioBuffer<float> output (outChannels, length);
    juce::MidiBuffer midi;

    int maxLength = 1;
    for (int n : blockLengths)
        maxLength = std::max (maxLength, n);
    juce::AudioBuffer<float> block (std::max (channels, plugin.getTotalNumOutputChannels()), maxLength);

    size_t next = 0;
    for (int pos = 0; pos < length;)
    {
        const int n = std::min (length - pos, blockLengths[next++ % blockLengths.size()]);
        if (beforeBlock)
            beforeBlock (pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        view.clear();
        for (int c = 0; c < channels; ++c)
            view.copyFrom (c, 0, input, c, pos, n);
        plugin.processBlock (view, midi);
        for (int c = 0; c < outChannels; ++c)
            output.copyFrom (c, pos, view, c, 0, n);
        pos += n;
    }
    return output;
}

juce::AudioBuffer<float> PluginHost::testRecording()
{
    const juce::File file (juce::String (VK_TEST_DATA_DIR) + "/recordings/singing-female-excerpt.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> mono (1, length);
    reader->read (&mono, 0, length, 0, true, false);
    juce::AudioBuffer<float> b (2, length);
    b.clear();
    b.copyFrom (0, 0, mono, 0, 0, length);
    b.addFrom (1, 37, mono, 0, 0, length - 37, 0.7f);
    return b;
}

juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

void PluginHost::prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, bool extraOutputs)
{
    // The main buses on; further outputs only when asked, as most tracks use them. Buses
    // change only while the plug-in is not running.
    instance.releaseResources();
    auto layout = instance.getBusesLayout();
    for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = bus == 0 || extraOutputs ? juce::AudioChannelSet::stereo()
                                                                        : juce::AudioChannelSet::disabled();
    for (auto& set : layout.inputBuses)
        set = juce::AudioChannelSet::stereo();
    if (! instance.setBusesLayout (layout))
        std::cerr << "the plug-in refused " << layout.outputBuses.size() << " output buses, extra outputs "
                  << (extraOutputs ? "on" : "off") << "\n";
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    settle();
}

void PluginHost::settle()
{
    // The plug-in's notifications (latency among them) reach the host through the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

juce::MemoryBlock PluginHost::getComponentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock data;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            data.fromBase64Encoding (component->getAllSubText());
    return data;
}

juce::MemoryBlock PluginHost::withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            component->deleteAllTextElements();
            component->addTextElement (componentState.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, result);
        }
    return result;
}
} // namespace vk
