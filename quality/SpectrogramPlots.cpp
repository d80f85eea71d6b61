#include "quality/SpectrogramPlots.h"

#include "quality/IdealRatioMask.h"
#include "quality/MedianFilterHpss.h"
#include "quality/RecordingMixtures.h"
#include "quality/SeparationEvaluator.h"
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
                                      std::vector<std::string>& written, std::string& error)
{
    const juce::File folder (dir);
    if (! folder.createDirectory())
    {
        error = "cannot create '" + dir + "'";
        return false;
    }
    float reference = 0.0f;
    for (const auto& p : pictures)
    {
        const Spectrogram spectrogram (p.signal, sampleRate);
        if (&p == &pictures.front())
            reference = spectrogram.peakMagnitude();
        const auto path = folder.getChildFile (p.name + ".png").getFullPathName().toStdString();
        if (! PngFile::write (path, spectrogram.picture (reference), error))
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
        RecordingMixtures recordings;
        if (! recordings.load (request.recordingsDir, error))
            return false;
        const auto plus = request.mixture.find ('+');
        const auto pitchedName = request.mixture.substr (0, plus);
        const auto noiseName = plus == std::string::npos ? std::string() : request.mixture.substr (plus + 1);
        auto indexOf = [] (const std::vector<RecordingMixtures::Excerpt>& list, const std::string& name)
        {
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].name == name)
                    return (int) i;
            return -1;
        };
        const int p = indexOf (recordings.pitched(), pitchedName), q = indexOf (recordings.noises(), noiseName);
        if (p < 0 || q < 0)
        {
            std::string names;
            for (const auto& a : recordings.pitched())
                for (const auto& b : recordings.noises())
                    names += " " + a.name + "+" + b.name;
            for (const auto& s : sceneIds())
                names += " " + s;
            error = "no mixture '" + request.mixture + "'; there are:" + names;
            return false;
        }
        mixture = recordings.generate (p, q, request.hnrDB, request.peakDBFS, request.seed);
    }

    SeparationEvaluator::Stems stems;
    SeparationEvaluator::Settings settings;
    if (request.method == "hpss1" || request.method == "hpss3" || request.method == "ideal")
    {
        const auto hpss = request.method == "ideal"
                            ? IdealRatioMask::separate (mixture.mixture, mixture.harmonic, mixture.noise, mixture.sampleRate)
                            : MedianFilterHpss::separate (mixture.mixture, mixture.sampleRate,
                                                          request.method == "hpss1" ? 1.0f : 3.0f);
        // Through the untouched path like the truths, as when scoring.
        stems = { SeparationEvaluator::reference (hpss.harmonic, mixture.sampleRate, settings.wetFreq),
                  SeparationEvaluator::reference (hpss.ketra, mixture.sampleRate, settings.wetFreq) };
    }
    else if (request.method == "classic" || request.method == "refined")
    {
        settings.mode = request.method == "refined" ? SeparationMode::refined : SeparationMode::classic;
        settings.thresholdDB = request.thresholdDB;
        settings.softMasks = request.softMasks;
        stems = SeparationEvaluator::renderStems (mixture, settings);
    }
    else
    {
        error = "no method '" + request.method + "'; there are classic, refined, hpss1, hpss3 and ideal";
        return false;
    }

    return writePictures (dir,
                          { { "mixture", mixture.mixture },
                            { "harmonic", stems.harmonic },
                            { "ketra", stems.ketra },
                            { "harmonic-truth", SeparationEvaluator::reference (mixture.harmonic, mixture.sampleRate,
                                                                                settings.wetFreq) },
                            { "noise-truth",
                              SeparationEvaluator::reference (mixture.noise, mixture.sampleRate, settings.wetFreq) } },
                          mixture.sampleRate, written, error);
}
} // namespace vk
