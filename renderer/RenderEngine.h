#pragma once

#include <map>
#include <memory>
#include <string>

// The only door from the renderer into the plug-in's signal path. Everything else in the
// renderer sees plain float channels, so the processor behind this class can be exchanged
// without touching file I/O, streaming or the command line.
class RenderEngine
{
public:
    // parameters: parameter ID -> value in its units; unknown IDs are ignored.
    RenderEngine (double sampleRate, int numChannels, int maxBlockSize,
                  const std::map<std::string, float>& parameters);
    ~RenderEngine();

    int getLatencySamples() const;

    // In place; numSamples may be anything from 1 to maxBlockSize.
    void process (float* const* channels, int numSamples);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
