#pragma once

#include "quality/MixtureGenerator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// Mixtures of real recordings: a pitched excerpt (instrument or voice) with a noise excerpt
// (ocean, rain) at a known harmonic-to-noise energy ratio and peak level. The excerpts live in
// tests/data/recordings; the truths are the two excerpts as scaled into the mixture.
class RecordingMixtures
{
public:
    struct Excerpt
    {
        std::string name;
        double sampleRate = 44100.0;
        std::vector<float> samples;
    };

    // Reads the pitched and noise excerpts from dir; false with a message if one is missing.
    bool load (const std::string& dir, std::string& error);

    // The mixture of pitched excerpt p with noise excerpt q: the noise cut to the pitched
    // excerpt's length at an offset drawn from the seed, both given 10 ms fades at the edges,
    // scaled to the energy ratio hnrDB, then all three scaled so the mixture peaks at peakDBFS.
    MixtureGenerator::Mixture generate (int pitchedIndex, int noiseIndex, float hnrDB, float peakDBFS,
                                        uint32_t seed) const;

    const std::vector<Excerpt>& pitched() const { return pitchedExcerpts; }
    const std::vector<Excerpt>& noises() const { return noiseExcerpts; }

    static const std::vector<std::string>& pitchedFiles();
    static const std::vector<std::string>& noiseFiles();

    // The folder of the excerpts in the source tree this tool was built from.
    static std::string defaultDirectory();

private:
    std::vector<Excerpt> pitchedExcerpts, noiseExcerpts;
};
} // namespace vk
