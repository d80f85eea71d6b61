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

    // Every pitched excerpt with every noise at every ratio and peak level, in that nesting:
    // fn (mixture, name, peakDBFS) for each, until it returns false (then false).
    template <typename Fn>
    bool forEachMixture (const std::vector<float>& hnrsDB, const std::vector<float>& peaksDBFS, uint32_t seed,
                         Fn&& fn) const
    {
        for (int p = 0; p < (int) pitchedExcerpts.size(); ++p)
            for (int q = 0; q < (int) noiseExcerpts.size(); ++q)
                for (float hnr : hnrsDB)
                    for (float peak : peaksDBFS)
                    {
                        const auto name = pitchedExcerpts[(size_t) p].name + "-" + noiseExcerpts[(size_t) q].name
                                        + "-hnr" + std::to_string ((int) hnr) + "-peak" + std::to_string ((int) peak);
                        if (! fn (generate (p, q, hnr, peak, seed), name, peak))
                            return false;
                    }
        return true;
    }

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
