#include "quality/QualityReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

namespace vk
{
namespace
{
std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string dB (double value) { return format ("%.1f", value); }

std::string maskName (bool soft) { return soft ? "soft (Wiener)" : "hard"; }
} // namespace

QualityReport::QualityReport (Options optionsToUse) : options (std::move (optionsToUse)) {}

void QualityReport::run (const Progress& progress)
{
    separation.clear();
    nulls.clear();
    acceptance.clear();
    const MixtureGenerator generator (options.seed);

    for (auto scene : options.scenes)
        for (float hnr : options.hnrsDB)
        {
            const auto mixture = generator.generate (scene, hnr, options.seconds);
            for (bool soft : { false, true })
                for (float threshold : options.thresholdsDB)
                {
                    if (progress)
                        progress (mixture.name + ", " + dB (hnr) + " dB, " + maskName (soft) + " masks, threshold "
                                  + dB (threshold) + " dB");
                    SeparationEvaluator::Settings settings;
                    settings.softMasks = soft;
                    settings.thresholdDB = threshold;
                    separation.push_back (
                        { scene, hnr, soft, threshold, SeparationEvaluator::score (mixture, settings) });
                }
        }

    const auto nullInput = generator.generate (MixtureGenerator::Scene::combined, 0.0f, options.seconds);
    for (bool soft : { false, true })
        for (float wetFreq : { 20.0f, 1000.0f })
        {
            if (progress)
                progress ("null test, " + maskName (soft) + " masks, wet band from " + dB (wetFreq) + " Hz");
            SeparationEvaluator::Settings settings;
            settings.softMasks = soft;
            settings.wetFreq = wetFreq;
            nulls.push_back ({ soft, wetFreq,
                               SeparationEvaluator::nullResidualDB (nullInput.mixture, nullInput.sampleRate, settings),
                               SeparationEvaluator::stemSumResidualDB (nullInput, settings) });
        }

    const auto sines = generator.steadySinesInWhiteNoise (acceptanceSeconds);
    for (bool soft : { false, true })
    {
        if (progress)
            progress ("acceptance case, " + maskName (soft) + " masks");
        SeparationEvaluator::Settings settings;
        settings.softMasks = soft;
        acceptance.push_back (
            { soft, SeparationEvaluator::retention (sines, settings, acceptanceSkipStart, acceptanceSkipEnd) });
    }
}

std::string QualityReport::summaryTable() const
{
    // Mean over the scenes, per mask mode, threshold and ratio.
    using Key = std::tuple<bool, float, float>;
    struct Mean
    {
        double values[4] {};
        int count = 0;
    };
    std::map<Key, Mean> means;
    std::vector<Key> order;
    for (const auto& r : separation)
    {
        const Key key { r.softMasks, r.thresholdDB, r.hnrDB };
        if (means.find (key) == means.end())
            order.push_back (key);
        auto& m = means[key];
        m.values[0] += r.scores.harmonic.siSdr;
        m.values[1] += r.scores.harmonic.sdr;
        m.values[2] += r.scores.ketra.siSdr;
        m.values[3] += r.scores.ketra.sdr;
        ++m.count;
    }

    // Hard masks first, then by threshold, the higher ratio first.
    std::sort (order.begin(), order.end(), [] (const Key& a, const Key& b)
               {
                   return std::make_tuple (std::get<0> (a), std::get<1> (a), -std::get<2> (a))
                        < std::make_tuple (std::get<0> (b), std::get<1> (b), -std::get<2> (b));
               });

    std::ostringstream out;
    out << "| Masks | Threshold (dB) | HNR (dB) | Harmonic SI-SDR | Harmonic SDR | Ketra SI-SDR | Ketra SDR |\n"
        << "|---|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& key : order)
    {
        const auto& m = means[key];
        out << "| " << maskName (std::get<0> (key)) << " | " << dB (std::get<1> (key)) << " | "
            << dB (std::get<2> (key));
        for (double v : m.values)
            out << " | " << dB (v / m.count);
        out << " |\n";
    }
    return out.str();
}

std::string QualityReport::sceneTable() const
{
    std::ostringstream out;
    out << "| Scene | HNR (dB) | Masks | Threshold (dB) | Harmonic SI-SDR | Harmonic SDR | Ketra SI-SDR | Ketra SDR |\n"
        << "|---|---:|---|---:|---:|---:|---:|---:|\n";
    for (const auto& r : separation)
        out << "| " << MixtureGenerator::sceneName (r.scene) << " | " << dB (r.hnrDB) << " | " << maskName (r.softMasks) << " | "
            << dB (r.thresholdDB) << " | " << dB (r.scores.harmonic.siSdr) << " | " << dB (r.scores.harmonic.sdr)
            << " | " << dB (r.scores.ketra.siSdr) << " | " << dB (r.scores.ketra.sdr) << " |\n";
    return out.str();
}

std::string QualityReport::nullTable() const
{
    std::ostringstream out;
    out << "| Masks | Wet Freq (Hz) | Output vs untouched path (dB) | Harmonic + ketra stems vs output + dry band (dB) |\n"
        << "|---|---:|---:|---:|\n";
    for (const auto& r : nulls)
        out << "| " << maskName (r.softMasks) << " | " << format ("%.0f", r.wetFreq) << " | " << dB (r.residualDB)
            << " | " << dB (r.stemSumResidualDB) << " |\n";
    return out.str();
}

std::string QualityReport::acceptanceTable() const
{
    auto percent = [] (double share) { return format ("%.1f %%", 100.0 * share); };
    std::ostringstream out;
    out << "| Masks | Sines kept by the harmonic stem: projection | correlated | Noise kept by the ketra stem: "
           "projection | correlated | Pass (projection) |\n"
        << "|---|---:|---:|---:|---:|---|\n";
    for (const auto& r : acceptance)
    {
        const auto& h = r.retention.harmonic;
        const auto& k = r.retention.ketra;
        const bool pass = h.projected >= acceptanceShare && k.projected >= acceptanceShare;
        out << "| " << maskName (r.softMasks) << " | " << percent (h.projected) << " | " << percent (h.correlated)
            << " | " << percent (k.projected) << " | " << percent (k.correlated) << " | " << (pass ? "yes" : "**no**")
            << " |\n";
    }
    return out.str();
}

std::vector<QualityReport::Case> QualityReport::regressionCases()
{
    // Every scene at both ratios with the default threshold, and the other thresholds on the
    // combined scene: about 80 s of audio through the processor.
    std::vector<Case> cases;
    for (auto scene : MixtureGenerator::allScenes())
        for (float hnr : { 10.0f, 0.0f })
            for (bool soft : { false, true })
                cases.push_back ({ scene, hnr, soft, -100.0f });
    for (float threshold : { -120.0f, -80.0f, -60.0f })
        for (bool soft : { false, true })
            cases.push_back ({ MixtureGenerator::Scene::combined, 0.0f, soft, threshold });
    return cases;
}

std::string QualityReport::regressionTable() const
{
    static const char* sceneIds[] = { "vibrato", "glide", "onsets", "highPartial", "combined" };
    std::ostringstream out;
    for (const auto& c : regressionCases())
        for (const auto& r : separation)
            if (r.scene == c.scene && r.hnrDB == c.hnrDB && r.softMasks == c.softMasks && r.thresholdDB == c.thresholdDB)
            {
                const auto& h = r.scores.harmonic;
                const auto& k = r.scores.ketra;
                out << "    { Scene::" << sceneIds[(int) r.scene] << ", " << format ("%.1ff", r.hnrDB) << ", "
                    << (r.softMasks ? "true" : "false") << ", " << format ("%.1ff", r.thresholdDB) << ", { "
                    << dB (h.siSdr) << ", " << dB (h.sdr) << ", " << dB (k.siSdr) << ", " << dB (k.sdr) << " } },\n";
            }
    return out.str();
}

std::string QualityReport::markdown (const std::string& command) const
{
    std::ostringstream out;
    out << "# Separation quality\n\n"
        << "Measured by `vk-quality` (folder `quality/`) on synthetic mixtures whose harmonic and noise parts are "
           "known: mono, 44.1 kHz, "
        << format ("%.1f", options.seconds) << " s each, seed " << options.seed << ".\n"
        << "Regenerate this file with:\n\n    " << command << "\n\n"
        << "## Method\n\n"
        << "- **Mixtures.** Each scene pairs harmonic material with noise: a 220 Hz tone with 5.5 Hz vibrato "
           "(+-40 cents) over white noise bursts; a tone gliding from 250 Hz to 1 kHz over pink noise bursts; "
           "plucked notes with 0.5 ms onsets among broadband clicks; a lone partial at 7 kHz over band-pass noise "
           "bursts (3 kHz, Q 3); and all of these together. The harmonic part has an RMS of "
        << format ("%.0f", MixtureGenerator::harmonicRmsDB)
        << " dBFS; the noise part is scaled to the harmonic-to-noise energy ratio (HNR).\n"
        << "- **Stems.** The plug-in's engine (`VornKetraEngine`) runs through `OfflineRenderer`, block by "
           "block as a host would: the harmonic stem at \"harmoKetraMix\" -100, the ketra stem at +100, in blocks of "
           "512, latency compensated. Other parameters at their defaults unless the table says otherwise.\n"
        << "- **Truths.** Each stem is scored against its part as the untouched plug-in would pass it: times the "
           "frame engine's fixed gain (about 0.990) above \"wetFreq\" and through the wet-band crossover's "
           "all-pass, so neither counts as separation error.\n"
        << "- **Scores** in dB, from the end of the frame engine's fade-in (its first N - hop = 1536 samples, which lack "
           "some of their frames) to the end of the mixture: SI-SDR = 10 log10(|a s|^2 / |a s - y|^2) with "
           "a = <y, s> / |s|^2, and SDR = 10 log10(|s|^2 / |s - y|^2), for a stem y and its truth s. "
           "For scale, the mixture itself scores about +HNR against the harmonic truth and -HNR against the "
           "noise truth.\n\n"
        << "## Mean over the five scenes (dB)\n\n"
        << summaryTable() << "\n"
        << "## Per scene (dB)\n\n"
        << sceneTable() << "\n"
        << "## Null test\n\n"
        << "At \"harmoKetraMix\" 0, the output of the combined scene at 0 dB HNR against the input through the "
           "untouched path (engine gain, wet-band all-pass, `vktest::passThrough`): the error energy relative to the "
           "reference's, after the first N - hop samples that the frame engine fades in. Beside it, the harmonic and "
           "ketra stems added up against that output plus the dry band under \"wetFreq\", which both stems carry.\n\n"
        << nullTable() << "\n"
        << "## Acceptance case\n\n"
        << "Five steady sines (200, 447, 1000, 2236 and 5000 Hz, each with a -12 dBFS peak) in white noise of "
           "-30 dBFS RMS, "
        << format ("%.0f", acceptanceSeconds)
        << " s, default settings, measured from " << format ("%.2f", acceptanceSkipStart) << " s to "
        << format ("%.1f", acceptanceSkipEnd)
        << " s before the end. *Projection*: the energy of the stem's projection on its truth over the truth's "
           "energy, a^2 with a as above; this is the measure required to reach "
        << format ("%.0f %%", 100.0 * acceptanceShare)
        << " for both stems. *Correlated*: a itself. A stem made by per-bin gains g in [0, 1] keeps "
           "sum(g^2 |S|^2) / sum(|S|^2) of its truth's energy, which lies between the two (Cauchy-Schwarz), and "
           "equals a when every gain is 0 or 1: the projection counts a share that a mask drops twice.\n\n"
        << acceptanceTable();
    return out.str();
}
} // namespace vk
