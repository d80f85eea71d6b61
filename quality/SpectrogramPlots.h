#pragma once

#include "quality/MixtureGenerator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// Spectrogram pictures of one mixture as separated by one method: the mixture, both stems and
// both truths, all on the mixture's colour scale so they can be compared by eye.
class SpectrogramPlots
{
public:
    SpectrogramPlots() = delete;

    struct Request
    {
        std::string mixture = "singing+rain"; // pitched+noise recordings, or a synthetic scene id
        float hnrDB = 0.0f;
        float peakDBFS = -1.0f; // of a real mixture
        std::string method = "refined"; // classic, refined, hpss1, hpss3 or ideal
        float thresholdDB = -100.0f;
        bool softMasks = false;
        uint32_t seed = 1;
        double seconds = 3.0; // of a synthetic scene
        std::string recordingsDir;
    };

    // Builds the mixture, separates it and writes mixture.png, harmonic.png, ketra.png,
    // harmonic-truth.png and noise-truth.png into dir (created if need be).
    static bool write (const std::string& dir, const Request& request, std::vector<std::string>& written,
                       std::string& error);

    struct Picture
    {
        std::string name;
        std::vector<float> signal;
    };

    // Writes NAME.png for each signal, on the colour scale of the first one.
    static bool writePictures (const std::string& dir, const std::vector<Picture>& pictures, double sampleRate,
                               std::vector<std::string>& written, std::string& error);

    // The synthetic scene ids that Request::mixture takes.
    static const std::vector<std::string>& sceneIds();
};
} // namespace vk
