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
        // A corpus pair "HARMONIC+NOISE" (source ids, from either half), or a synthetic scene id.
        std::string mixture = "singing+ocean";
        float hnrDB = 0.0f;
        float peakDBFS = -1.0f; // of a corpus mixture
        std::string method = "refined"; // a MethodRunner id: classic, refined, hpss1, hpss3, hpr2, hpr3, ideal
        float thresholdDB = -100.0f;
        bool softMasks = false;
        uint32_t seed = 1;
        double seconds = 3.0; // of a synthetic scene
        std::string recordingsDir;
        std::string drumKitsDir;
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

    // Writes NAME.png for each signal, on the colour scale of scaleOf or, without it, of the
    // first picture; at the given size.
    static bool writePictures (const std::string& dir, const std::vector<Picture>& pictures, double sampleRate,
                               std::vector<std::string>& written, std::string& error,
                               const std::vector<float>* scaleOf = nullptr, int width = 0, int height = 0);

    // The size of pictures shown three to a row.
    static constexpr int smallWidth = 400;
    static constexpr int smallHeight = 200;

    // The synthetic scene ids that Request::mixture takes.
    static const std::vector<std::string>& sceneIds();
};
} // namespace vk
