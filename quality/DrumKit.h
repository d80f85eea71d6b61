#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// Hi-hats, snares and cymbals of a recorded drum kit, read at run time from Hydrogen's kits
// (Debian's hydrogen-data and hydrogen-drumkits, installed by scripts/setup.sh), played in
// seeded patterns: the percussive noise of the quality corpus. No kick drums: their pitched
// thump is not what the ketra part is for.
class DrumKit
{
public:
    enum class Instrument
    {
        closedHat,
        openHat,
        snare,
        cymbal
    };

    // The sample files of each instrument of a kit we use, softest first.
    struct Layout
    {
        std::string folder; // under the drum kits' folder
        std::vector<std::string> files[4]; // by Instrument
    };

    // The kits the corpus plays: GMRockKit (hydrogen-data) and ColomboAcousticDrumkit
    // (hydrogen-drumkits), both GPL-2+.
    static const std::vector<Layout>& layouts();

    // Reads every sample of the kit in folder (a Layout's folder name) under drumKitsDir, mixed
    // down to mono; false with a message naming the package when a file is missing.
    bool load (const std::string& drumKitsDir, const std::string& folder, std::string& error);

    // A groove at tempoBpm on a sixteenth-note grid, as a drummer might keep time: closed hats
    // on the eighths (some sixteenths, an open hat now and then), snare on two and four with
    // ghost notes, a cymbal on the first beat of some bars; velocities and timing humanised.
    std::vector<float> pattern (int length, uint64_t seed, double tempoBpm) const;

    double sampleRate() const { return rate; }

    // Where Debian puts Hydrogen's kits.
    static std::string defaultDirectory() { return "/usr/share/hydrogen/data/drumkits"; }

private:
    void hit (std::vector<float>& out, double seconds, Instrument instrument, double velocity, double choice) const;

    std::vector<std::vector<float>> samples[4];
    double rate = 44100.0;
};
} // namespace vk
