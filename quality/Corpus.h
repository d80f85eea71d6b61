#pragma once

#include "quality/DrumKit.h"
#include "quality/MixtureGenerator.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vk
{
// The quality corpus: harmonic sources and noise sources, each in one of two fixed halves. The
// development half is what the separation may be tuned on; the held-out half is never used for
// tuning, only for the figures that count. The split is by source (a recording, a drum kit, a
// synthetic generator with its own seed and parameter), never by excerpt, and every harmonic
// kind and every noise category has sources in both halves. Mixtures pair every harmonic source
// of a half with every noise source of the same half.
class Corpus
{
public:
    enum class Half
    {
        development,
        heldOut
    };

    enum class Category
    {
        // Harmonic kinds.
        sustained, // bowed, blown or held instrument notes
        voice,     // sung or spoken
        struck,    // struck or plucked notes that decay
        chords,    // synthetic
        vibrato,   // synthetic
        glides,    // synthetic
        // Noise categories.
        environment, // ocean, rain
        broadband,   // steady noise of some spectral tilt
        lowSwell,    // low noise that swells, like wind
        impulsive,   // hiss with clicks and crackle
        percussive   // drum hits
    };

    enum class Origin
    {
        recording, // an excerpt in tests/data/recordings
        synthetic, // SyntheticSources, from a seed and a parameter
        drumKit    // recorded drum samples played in a seeded pattern (DrumKit)
    };

    struct Source
    {
        std::string id;
        Category category;
        Half half;
        Origin origin;
        std::string file; // the excerpt (recording) or the kit's folder (drum kit)
        uint32_t seed = 0;
        double parameter = 0.0; // what SyntheticSources or DrumKit::pattern take; see the table
        std::string description;

        bool isNoise() const { return Corpus::isNoise (category); }
        bool recorded() const { return origin != Origin::synthetic; }
    };

    // The fixed table: every source, its half and category.
    static const std::vector<Source>& sources();

    static const Source* find (const std::string& id);

    static bool isNoise (Category category);
    static std::string categoryName (Category category);
    static std::string halfName (Half half);
    static std::string originName (Origin origin);
    static std::vector<Category> harmonicCategories();
    static std::vector<Category> noiseCategories();

    struct Pair
    {
        const Source* harmonic = nullptr;
        const Source* noise = nullptr;

        std::string name() const { return harmonic->id + " + " + noise->id; }
        // Both parts are recorded sound (drum samples count: their hits are recordings).
        bool recorded() const { return harmonic->recorded() && noise->recorded(); }
    };

    // Every harmonic source of the half with every noise source of the same half.
    static std::vector<Pair> pairs (Half half);

    struct Paths
    {
        std::string recordings; // the excerpts
        std::string drumKits;   // Hydrogen's kits
    };
    static Paths defaultPaths();

    // Reads every recording and drum kit of the table; false with a message when one is missing.
    bool load (const Paths& paths, std::string& error);

    // The harmonic source and the noise, both given 10 ms fades at the edges, the noise scaled to
    // the harmonic-to-noise energy ratio hnrDB, then all three scaled so that the mixture peaks at
    // peakDBFS. As long as the harmonic source (a recording's excerpt, or syntheticSeconds), or
    // as a shorter noise recording. A recorded noise is cut at an offset drawn from the seed and
    // the pair, a generated one drawn from them: the ratio and the level change nothing else.
    MixtureGenerator::Mixture mixture (const Pair& pair, float hnrDB, float peakDBFS, uint32_t seed) const;

    static constexpr double syntheticSeconds = 3.0;
    static constexpr double sampleRate = 44100.0;

private:
    std::vector<float> signalOf (const Source& source, int length, uint64_t key) const;

    std::map<std::string, std::vector<float>> recordings; // by file
    std::map<std::string, DrumKit> kits;                  // by folder
};
} // namespace vk
