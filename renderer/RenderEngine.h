#pragma once

#include <map>
#include <memory>
#include <string>

namespace vk
{
// The only door from the renderer into the plug-in's signal path. Everything else in the
// renderer sees plain float channels.
class RenderEngine
{
public:
    // parameters: parameter ID -> value in its units, clamped and snapped as a host would;
    // unknown IDs are ignored.
    RenderEngine (double sampleRate, int numChannels, int maxBlockSize,
                  const std::map<std::string, float>& parameters);
    ~RenderEngine();

    int getLatencySamples() const;

    // In place; numSamples may be anything from 1 to maxBlockSize. harmonic and ketra, when
    // given, receive the two parts of the same analysis (the plug-in's "Harmonic" and "Ketra"
    // outputs: they add up to the output at mix 0, the dry band going with the ketra part).
    void process (float* const* channels, int numSamples, float* const* harmonic = nullptr,
                  float* const* ketra = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace vk
