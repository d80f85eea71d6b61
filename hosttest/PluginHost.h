#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

#include <memory>
#include <vector>

namespace vk
{
// The small part of a DAW that the tests need: load a VST3 bundle, run audio through it in
// blocks of given lengths, find parameters by name.
class PluginHost
{
public:
    // Message thread. Returns null and sets error when the bundle can't be loaded.
    static std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath, double sampleRate,
                                                            int blockSize, juce::String& error,
                                                            juce::PluginDescription* description = nullptr);

    // Message thread. Loads the LV2 plug-in with the given URI from a folder of bundles.
    static std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& bundleFolder, const juce::String& uri,
                                                               double sampleRate, int blockSize, juce::String& error);

    // Runs the whole input through the plug-in in blocks of the given lengths (cycled), and
    // returns the output, which has the input's length and as many channels as the input or,
    // with allOutputs, as the plug-in has output channels. beforeBlock, if given, is called with
    // each block's start sample before the block runs (to move a parameter as a host would).
    static juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                             const std::vector<int>& blockLengths, bool allOutputs = false,
                                             const std::function<void (int)>& beforeBlock = {});

    // The test recording (tests/data/recordings): a sung phrase, 2 s, in both channels (the right
    // one quieter and a little later). Empty if it can't be read.
    static juce::AudioBuffer<float> testRecording();

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);

    // What a host does with a fresh instance before audio: the main buses on (and the extra
    // outputs if asked), rate and block size given, prepared, notifications settled.
    static void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, bool extraOutputs = false);

    // Lets the plug-in's pending notifications reach the host.
    static void settle();

    // A hosted VST3's state is the host's own wrapping of what the plug-in's component saved;
    // these take that part out and put a changed one back, to feed the plug-in damaged data.
    static juce::MemoryBlock getComponentState (const juce::MemoryBlock& hostState);
    static juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& componentState);
};
} // namespace vk
