#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vk
{
// Renders a whole buffer in memory through the streaming core, for tools that hold their
// signals in memory anyway (the quality report, tests).
class OfflineRenderer
{
public:
    struct Settings
    {
        std::map<std::string, float> parameters; // parameter ID -> value in its units
        int blockSize = 512;
        std::optional<unsigned> randomBlocksSeed; // blocks of random length 1..4096 instead
    };

    // Called with the fraction done, from 0 to 1.
    using Progress = std::function<void (double)>;

    static juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate,
                                            const Settings& settings, const Progress& progress = {});
};
} // namespace vk
