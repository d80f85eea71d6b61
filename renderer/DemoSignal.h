#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vk
{
// The built-in demo: a few seconds of harmonic tones with vibrato over breathy noise, stereo.
namespace DemoSignal
{
juce::AudioBuffer<float> generate (double sampleRate, double seconds = 6.0, unsigned seed = 1);
} // namespace DemoSignal
} // namespace vk
