#pragma once

// Running a hosted plug-in with the host's own bypass switch (the VST3 "Bypass" parameter, the
// LV2 "enabled" port) turned on for part of the stream, and what a listener would notice.

#include "hosttest/PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace vk::bypassrun
{
// Stereo silence with an impulse at sample 100: +1 on the left, -0.5 on the right, so a
// swapped or mixed channel shows.
inline juce::AudioBuffer<float> stereoImpulse (int length)
{
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 100, 1.0f);
    impulse.setSample (1, 100, -0.5f);
    return impulse;
}

// The input through the plug-in in blocks of blockSize; the host's bypass is on for the blocks
// that start in [onAt, offAt).
inline juce::AudioBuffer<float> process (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                         int blockSize, int onAt, int offAt)
{
    auto* bypass = plugin.getBypassParameter();
    return PluginHost::process (plugin, input, { blockSize }, false, [&] (int pos) {
        const float wanted = pos >= onAt && pos < offAt ? 1.0f : 0.0f;
        if (bypass != nullptr && bypass->getValue() != wanted)
            bypass->setValueNotifyingHost (wanted);
    });
}

inline float maxStep (const juce::AudioBuffer<float>& b, int channel, int from)
{
    float m = 0.0f;
    for (int i = std::max (1, from); i < b.getNumSamples(); ++i)
        m = std::max (m, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return m;
}

// How many samples in [from, to) are not exactly the input moved later by latency.
inline int notDelayedInput (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int latency,
                            int from, int to)
{
    int count = 0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = std::max (from, 0); i < std::min (to, out.getNumSamples()); ++i)
            count += out.getSample (c, i) != (i >= latency ? in.getSample (c, i - latency) : 0.0f) ? 1 : 0;
    return count;
}

inline juce::AudioBuffer<float> sine (int channels, int length, double rate, float hz, float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate + c));
    return b;
}
} // namespace vk::bypassrun
