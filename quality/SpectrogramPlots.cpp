#include "quality/SpectrogramPlots.h"

#include "quality/Corpus.h"
#include "quality/MethodRunner.h"
#include "quality/Spectrogram.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace vk
{
const std::vector<std::string>& SpectrogramPlots::sceneIds()
{
    static const std::vector<std::string> ids { "vibrato", "glide", "onsets", "highPartial", "combined" };
    return ids;
}

bool SpectrogramPlots::writePictures (const std::string& dir, const std::vector<Picture>& pictures, double sampleRate,
                                      std::vector<std::string>& written, std::string& error,
                                      const std::vector<float>* scaleOf, int width, int height)
{
    const juce::File folder (dir);
    if (! folder.createDirectory())
    {
        error = "cannot create '" + dir + "'";
        return false;
    }
    float reference = scaleOf != nullptr ? Spectrogram (*scaleOf, sampleRate).peakMagnitude() : 0.0f;
    for (const auto& p : pictures)
    {
        const Spectrogram spectrogram (p.signal, sampleRate);
        if (scaleOf == nullptr && &p == &pictures.front())
            reference = spectrogram.peakMagnitude();
        const auto path = folder.getChildFile (p.name + ".png").getFullPathName().toStdString();
        const auto image = width > 0 && height > 0 ? spectrogram.picture (reference, width, height)
                                                   : spectrogram.picture (reference);
        if (! PngFile::write (path, image, error))
            return false;
        written.push_back (path);
    }
    return true;
}

bool SpectrogramPlots::write (const std::string& dir, const Request& request, std::vector<std::string>& written,
                              std::string& error)
{
    MixtureGenerator::Mixture mixture;
    const auto scene = std::find (sceneIds().begin(), sceneIds().end(), request.mixture);
    if (scene != sceneIds().end())
        mixture = MixtureGenerator (request.seed)
                      .generate ((MixtureGenerator::Scene) (scene - sceneIds().begin()), request.hnrDB, request.seconds);
    else
    {
        const auto plus = request.mixture.find ('+');
        const auto* harmonic = Corpus::find (request.mixture.substr (0, plus));
        const auto* noise = plus == std::string::npos ? nullptr : Corpus::find (request.mixture.substr (plus + 1));
        if (harmonic == nullptr || noise == nullptr || harmonic->isNoise() || ! noise->isNoise())
        {
            std::string harmonics, noises, scenes;
            for (const auto& s : Corpus::sources())
                (s.isNoise() ? noises : harmonics) += " " + s.id;
            for (const auto& s : sceneIds())
                scenes += " " + s;
            error = "no mixture '" + request.mixture + "'; there are HARMONIC+NOISE of the corpus (harmonic:"
                  + harmonics + "; noise:" + noises + ") and the scenes" + scenes;
            return false;
        }
        Corpus corpus;
        Corpus::Paths paths = Corpus::defaultPaths();
        if (! request.recordingsDir.empty())
            paths.recordings = request.recordingsDir;
        if (! request.drumKitsDir.empty())
            paths.drumKits = request.drumKitsDir;
        if (! corpus.load (paths, error))
            return false;
        mixture = corpus.mixture ({ harmonic, noise }, request.hnrDB, request.peakDBFS, request.seed);
    }

    const auto method = MethodRunner::fromId (request.method);
    if (! method)
    {
        error = "no method '" + request.method + "'; there are " + MethodRunner::ids();
        return false;
    }
    SeparationEvaluator::Settings settings;
    settings.thresholdDB = request.thresholdDB;
    settings.softMasks = request.softMasks;
    MethodRunner runner (mixture);
    const auto stems = runner.stems (*method, settings);

    return writePictures (dir,
                          { { "mixture", mixture.mixture },
                            { "harmonic", stems.harmonic },
                            { "ketra", stems.ketra },
                            { "harmonic-truth", mixture.harmonic },
                            { "noise-truth", mixture.noise } },
                          mixture.sampleRate, written, error);
}
} // namespace vk
