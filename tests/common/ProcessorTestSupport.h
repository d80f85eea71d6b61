#pragma once

// Driving the real processor as a host would, for the processor's tests.

#include "plugin/PluginProcessor.h"
#include "tests/common/TestSignals.h"

#include <algorithm>
#include <vector>

using namespace vk;

namespace vktest
{
inline void setParam (VornKetraAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getParam (VornKetraAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Mono or stereo in and out, with the two part outputs on or off; false when the processor
// refuses the layout.
inline bool setLayout (VornKetraAudioProcessor& p, int channels, bool partOutputs = false)
{
    auto layout = p.getBusesLayout();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.getReference (0) = set;
    for (int bus = 0; bus < layout.outputBuses.size(); ++bus)
        layout.outputBuses.getReference (bus) = bus == 0 || partOutputs ? set : juce::AudioChannelSet::disabled();
    return p.setBusesLayout (layout);
}

// Runs the buffer through in place, in blocks of the given lengths, cycled.
inline void runBlocks (VornKetraAudioProcessor& p, juce::AudioBuffer<float>& buffer, const std::vector<int>& blocks)
{
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int pos = 0; pos < buffer.getNumSamples();)
    {
        const int n = std::min (buffer.getNumSamples() - pos, blocks[next++ % blocks.size()]);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, n);
        p.processBlock (view, midi);
        pos += n;
    }
}
} // namespace vktest
