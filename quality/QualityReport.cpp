#include "quality/QualityReport.h"

#include "quality/IdealRatioMask.h"
#include "quality/MedianFilterHpss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>

namespace vk
{
namespace
{
using Method = QualityReport::Method;
using Set = QualityReport::Set;
using Row = QualityReport::SeparationRow;

std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string dB (double value) { return format ("%.1f", value); }

std::string signedDB (double value) { return format ("%+.1f", value); }

std::string maskName (bool soft) { return soft ? "soft (Wiener)" : "hard"; }

std::string modeName (SeparationMode mode) { return mode == SeparationMode::refined ? "Refined" : "Classic"; }

Method methodOf (SeparationMode mode) { return mode == SeparationMode::refined ? Method::refined : Method::classic; }

bool isPlugIn (Method m) { return m == Method::classic || m == Method::refined; }

// Which rows a mean is taken over: one set, optionally one level and one ratio.
struct Condition
{
    Set set;
    std::optional<float> levelDBFS;
    std::optional<float> hnrDB;
    std::string name;

    bool holds (const Row& r) const
    {
        return r.set == set && (! levelDBFS || r.levelDBFS == *levelDBFS) && (! hnrDB || r.hnrDB == *hnrDB);
    }
};

// One way of separating: a plug-in mode with its mask mode and threshold, or a baseline.
struct Setting
{
    Method method;
    bool softMasks = false;
    float thresholdDB = QualityReport::defaultThresholdDB;

    bool matches (const Row& r) const
    {
        return r.method == method && (! isPlugIn (method) || (r.softMasks == softMasks && r.thresholdDB == thresholdDB));
    }

    std::string describe() const
    {
        if (! isPlugIn (method))
            return QualityReport::methodName (method);
        return QualityReport::methodName (method) + ", " + format ("%.0f", thresholdDB) + " dB"
             + (softMasks ? ", Smart Resynth" : "");
    }
};

struct Mean
{
    double harmonic = 0.0;
    double ketra = 0.0;
    int count = 0;
};

Mean meanOf (const std::vector<Row>& rows, const Condition& c, const Setting& s)
{
    Mean m;
    for (const auto& r : rows)
        if (c.holds (r) && s.matches (r))
        {
            m.harmonic += r.scores.harmonic.siSdr;
            m.ketra += r.scores.ketra.siSdr;
            ++m.count;
        }
    if (m.count > 0)
    {
        m.harmonic /= m.count;
        m.ketra /= m.count;
    }
    return m;
}

// The better of the two baselines, per stem (count 0 when no baseline was measured).
Mean bestBaseline (const std::vector<Row>& rows, const Condition& c)
{
    Mean best;
    for (auto method : { Method::hpssMargin1, Method::hpssMargin3 })
    {
        const auto m = meanOf (rows, c, { method });
        if (m.count == 0)
            continue;
        best.harmonic = best.count == 0 ? m.harmonic : std::max (best.harmonic, m.harmonic);
        best.ketra = best.count == 0 ? m.ketra : std::max (best.ketra, m.ketra);
        best.count = m.count;
    }
    return best;
}

std::vector<float> thresholdsIn (const std::vector<Row>& rows)
{
    std::vector<float> t;
    for (const auto& r : rows)
        if (isPlugIn (r.method) && std::find (t.begin(), t.end(), r.thresholdDB) == t.end())
            t.push_back (r.thresholdDB);
    std::sort (t.begin(), t.end());
    return t;
}

// The setting of a mode (over the given mask modes and every threshold measured) whose lower
// margin over the better baseline is largest; without baselines, the largest sum of the stems.
std::optional<std::pair<Setting, Mean>> bestSetting (const std::vector<Row>& rows, const Condition& c, Method method,
                                                     const std::vector<bool>& maskModes)
{
    const auto base = bestBaseline (rows, c);
    std::optional<std::pair<Setting, Mean>> best;
    double bestValue = -std::numeric_limits<double>::infinity();
    for (bool soft : maskModes)
        for (float t : thresholdsIn (rows))
        {
            const Setting s { method, soft, t };
            const auto m = meanOf (rows, c, s);
            if (m.count == 0)
                continue;
            const double value = base.count > 0 ? std::min (m.harmonic - base.harmonic, m.ketra - base.ketra)
                                                : m.harmonic + m.ketra;
            if (value > bestValue)
            {
                bestValue = value;
                best = std::make_pair (s, m);
            }
        }
    return best;
}

std::string pair (const Mean& m) { return m.count > 0 ? dB (m.harmonic) + " / " + dB (m.ketra) : "-"; }

std::string hnrName (float hnr) { return signedDB (hnr) + " dB HNR"; }

std::string levelName (float level) { return dB (level) + " dBFS"; }

std::vector<Condition> columnsOf (Set set, const std::vector<float>& levels, const std::vector<float>& hnrs)
{
    std::vector<Condition> columns;
    if (set == Set::synthetic)
    {
        for (float h : hnrs)
            columns.push_back ({ set, std::nullopt, h, hnrName (h) });
        if (hnrs.size() > 1)
            columns.push_back ({ set, std::nullopt, std::nullopt, "all" });
        return columns;
    }
    for (float level : levels)
    {
        for (float h : hnrs)
            columns.push_back ({ set, level, h, levelName (level) + ", " + hnrName (h) });
        if (hnrs.size() > 1)
            columns.push_back ({ set, level, std::nullopt, levelName (level) + ", all" });
    }
    return columns;
}
} // namespace

std::string QualityReport::methodName (Method method)
{
    switch (method)
    {
        case Method::classic: return "Classic";
        case Method::refined: return "Refined";
        case Method::hpssMargin1: return "Median-filter HPSS, margin 1";
        case Method::hpssMargin3: return "Median-filter HPSS, margin 3";
        case Method::idealRatioMask: return "Ideal ratio mask (ceiling)";
    }
    return {};
}

QualityReport::QualityReport (Options optionsToUse) : options (std::move (optionsToUse)) {}

void QualityReport::measure (Set set, const MixtureGenerator::Mixture& mixture, MixtureGenerator::Scene scene,
                             float levelDBFS, const Progress& progress)
{
    const std::string where = mixture.name + ", " + dB (mixture.hnrDB) + " dB"
                            + (set == Set::real ? ", peak " + dB (levelDBFS) + " dBFS" : "");
    if (options.baselines)
    {
        if (progress)
            progress (where + ", median-filter baselines");
        const MedianFilterHpss analysis (mixture.mixture, mixture.sampleRate);
        for (auto method : { Method::hpssMargin1, Method::hpssMargin3 })
        {
            const auto hpss = analysis.separate (method == Method::hpssMargin1 ? 1.0f : 3.0f);
            const SeparationEvaluator::Settings defaults;
            separation.push_back ({ set, mixture.name, scene, levelDBFS, mixture.hnrDB, method, false, 0.0f,
                                    SeparationEvaluator::scoreOtherStems (mixture, { hpss.harmonic, hpss.ketra },
                                                                          defaults.wetFreq) });
        }
        const auto ideal = IdealRatioMask::separate (mixture.mixture, mixture.harmonic, mixture.noise, mixture.sampleRate);
        separation.push_back ({ set, mixture.name, scene, levelDBFS, mixture.hnrDB, Method::idealRatioMask, false, 0.0f,
                                SeparationEvaluator::scoreOtherStems (mixture, { ideal.harmonic, ideal.ketra },
                                                                      SeparationEvaluator::Settings().wetFreq) });
    }
    for (auto mode : options.modes)
        for (bool soft : options.maskModes)
            for (float threshold : options.thresholdsDB)
            {
                if (progress)
                    progress (where + ", " + modeName (mode) + ", " + maskName (soft) + " masks, threshold "
                              + dB (threshold) + " dB");
                SeparationEvaluator::Settings settings;
                settings.softMasks = soft;
                settings.thresholdDB = threshold;
                settings.mode = mode;
                separation.push_back ({ set, mixture.name, scene, levelDBFS, mixture.hnrDB, methodOf (mode), soft,
                                        threshold, SeparationEvaluator::score (mixture, settings) });
            }
}

bool QualityReport::run (const Progress& progress, std::string& error)
{
    separation.clear();
    nulls.clear();
    acceptance.clear();
    const MixtureGenerator generator (options.seed);

    if (options.synthetic)
        for (auto scene : options.scenes)
            for (float hnr : options.hnrsDB)
                measure (Set::synthetic, generator.generate (scene, hnr, options.seconds), scene, 0.0f, progress);

    if (options.real)
    {
        RecordingMixtures recordings;
        if (! recordings.load (options.recordingsDir, error))
            return false;
        recordings.forEachMixture (options.hnrsDB, options.levelsDBFS, options.seed,
                                   [&] (const MixtureGenerator::Mixture& mixture, const std::string&, float peak)
                                   {
                                       measure (Set::real, mixture, MixtureGenerator::Scene::combined, peak, progress);
                                       return true;
                                   });
    }

    if (! options.checks)
        return true;

    const auto nullInput = generator.generate (MixtureGenerator::Scene::combined, 0.0f, options.seconds);
    for (auto mode : options.modes)
        for (bool soft : { false, true })
            for (float wetFreq : { 20.0f, 1000.0f })
            {
                if (progress)
                    progress ("null test, " + modeName (mode) + ", " + maskName (soft) + " masks, wet band from "
                              + dB (wetFreq) + " Hz");
                SeparationEvaluator::Settings settings;
                settings.softMasks = soft;
                settings.wetFreq = wetFreq;
                settings.mode = mode;
                nulls.push_back ({ mode, soft, wetFreq,
                                   SeparationEvaluator::nullResidualDB (nullInput.mixture, nullInput.sampleRate, settings),
                                   SeparationEvaluator::stemSumResidualDB (nullInput, settings) });
            }

    const auto sines = generator.steadySinesInWhiteNoise (acceptanceSeconds);
    for (auto mode : options.modes)
        for (bool soft : { false, true })
        {
            if (progress)
                progress ("acceptance case, " + modeName (mode) + ", " + maskName (soft) + " masks");
            SeparationEvaluator::Settings settings;
            settings.softMasks = soft;
            settings.mode = mode;
            acceptance.push_back (
                { mode, soft, SeparationEvaluator::retention (sines, settings, acceptanceSkipStart, acceptanceSkipEnd) });
        }
    return true;
}

std::string QualityReport::acceptanceSummary() const
{
    std::vector<Condition> conditions;
    for (float level : options.levelsDBFS)
        conditions.push_back ({ Set::real, level, std::nullopt, "real, " + levelName (level) });
    for (float hnr : options.hnrsDB)
        conditions.push_back ({ Set::synthetic, std::nullopt, hnr, "synthetic, " + hnrName (hnr) });

    auto verdict = [] (bool pass) { return pass ? "PASS" : "**FAIL**"; };
    std::ostringstream out;
    out << "Mean SI-SDR in dB, harmonic / ketra. Margins are over the better median-filter baseline per stem. "
           "Targets: Refined at its defaults (threshold "
        << format ("%.0f", defaultThresholdDB) << " dB, Smart Resynth off) at least "
        << signedDB (targetDefaultMarginDB) << " dB on both stems; at its best setting (any measured threshold, "
        << "Smart Resynth off or on; the one with the largest lower margin) at least " << signedDB (targetBestMarginDB)
        << " dB on both.\n\n"
        << "| Condition | Mixtures | Ceiling (ideal mask) | Best baseline | Classic default | Refined default | Margins | "
           "Default | Refined best setting | Score | Margins | Best |\n"
        << "|---|---:|---:|---:|---:|---:|---:|---|---|---:|---:|---|\n";
    for (const auto& c : conditions)
    {
        const auto base = bestBaseline (separation, c);
        const auto classic = meanOf (separation, c, { Method::classic });
        const auto refined = meanOf (separation, c, { Method::refined });
        if (base.count == 0 && refined.count == 0 && classic.count == 0)
            continue;
        out << "| " << c.name << " | " << std::max ({ base.count, classic.count, refined.count }) << " | "
            << pair (meanOf (separation, c, { Method::idealRatioMask })) << " | " << pair (base) << " | " << pair (classic) << " | " << pair (refined) << " | ";
        if (base.count == 0 || refined.count == 0)
        {
            out << "- | not measured | - | - | - | - |\n";
            continue;
        }
        const double dh = refined.harmonic - base.harmonic, dk = refined.ketra - base.ketra;
        out << signedDB (dh) << " / " << signedDB (dk) << " | "
            << verdict (dh >= targetDefaultMarginDB && dk >= targetDefaultMarginDB) << " | ";
        const auto best = bestSetting (separation, c, Method::refined, options.maskModes);
        const double bh = best->second.harmonic - base.harmonic, bk = best->second.ketra - base.ketra;
        out << best->first.describe() << " | " << pair (best->second) << " | " << signedDB (bh) << " / "
            << signedDB (bk) << " | " << verdict (bh >= targetBestMarginDB && bk >= targetBestMarginDB) << " |\n";
    }

    if (options.levelsDBFS.size() >= 2)
    {
        out << "\nLevel: the default-settings scores at " << levelName (options.levelsDBFS.front()) << " and "
            << levelName (options.levelsDBFS.back()) << " (real mixtures) may differ by at most "
            << dB (targetLevelDifferenceDB) << " dB per stem.\n\n"
            << "| Mode | " << levelName (options.levelsDBFS.front()) << " | " << levelName (options.levelsDBFS.back())
            << " | Difference | Level |\n|---|---:|---:|---:|---|\n";
        for (auto method : { Method::classic, Method::refined })
        {
            const Condition loud { Set::real, options.levelsDBFS.front(), std::nullopt, "" };
            const Condition quiet { Set::real, options.levelsDBFS.back(), std::nullopt, "" };
            const auto a = meanOf (separation, loud, { method }), b = meanOf (separation, quiet, { method });
            if (a.count == 0 || b.count == 0)
                continue;
            const double dh = std::abs (a.harmonic - b.harmonic), dk = std::abs (a.ketra - b.ketra);
            out << "| " << methodName (method) << " default | " << pair (a) << " | " << pair (b) << " | " << dB (dh)
                << " / " << dB (dk) << " | "
                << verdict (dh <= targetLevelDifferenceDB && dk <= targetLevelDifferenceDB) << " |\n";
        }
    }
    return out.str();
}

std::string QualityReport::comparisonTable (Set set) const
{
    const auto columns = columnsOf (set, options.levelsDBFS, options.hnrsDB);
    std::ostringstream out;
    out << "| Method |";
    for (const auto& c : columns)
        out << " " << c.name << " |";
    out << "\n|---|";
    for (size_t i = 0; i < columns.size(); ++i)
        out << "---:|";
    out << "\n";

    for (auto mode : options.modes)
    {
        const auto method = methodOf (mode);
        for (bool soft : options.maskModes)
        {
            const Setting s { method, soft, defaultThresholdDB };
            out << "| " << s.describe() << " (default threshold) |";
            for (const auto& c : columns)
                out << " " << pair (meanOf (separation, c, s)) << " |";
            out << "\n| " << methodName (method) << (soft ? ", Smart Resynth" : "") << ", best threshold |";
            for (const auto& c : columns)
            {
                const auto best = bestSetting (separation, c, method, { soft });
                out << " " << (best ? pair (best->second) + " (" + format ("%.0f", best->first.thresholdDB) + ")" : "-")
                    << " |";
            }
            out << "\n";
        }
    }
    if (options.baselines)
        for (auto method : { Method::hpssMargin1, Method::hpssMargin3, Method::idealRatioMask })
        {
            out << "| " << methodName (method) << " |";
            for (const auto& c : columns)
                out << " " << pair (meanOf (separation, c, { method })) << " |";
            out << "\n";
        }
    return out.str();
}

std::string QualityReport::sweepTable (Set set) const
{
    // Mean over the mixtures, per mode, mask mode, threshold, level and ratio.
    using Key = std::tuple<int, bool, float, float, float>;
    struct Sum
    {
        double values[4] {};
        int count = 0;
    };
    std::map<Key, Sum> sums;
    for (const auto& r : separation)
    {
        if (r.set != set)
            continue;
        // Classic first, hard masks first, then by threshold, the louder level and the higher ratio first.
        auto& m = sums[{ (int) r.method, r.softMasks, r.thresholdDB, -r.levelDBFS, -r.hnrDB }];
        m.values[0] += r.scores.harmonic.siSdr;
        m.values[1] += r.scores.harmonic.sdr;
        m.values[2] += r.scores.ketra.siSdr;
        m.values[3] += r.scores.ketra.sdr;
        ++m.count;
    }

    std::ostringstream out;
    const bool real = set == Set::real;
    out << "| Method | Masks | Threshold (dB) |" << (real ? " Peak (dBFS) |" : "")
        << " HNR (dB) | Harmonic SI-SDR | Harmonic SDR | Ketra SI-SDR | Ketra SDR |\n"
        << "|---|---|---:|" << (real ? "---:|" : "") << "---:|---:|---:|---:|---:|\n";
    for (const auto& [key, m] : sums)
    {
        const auto method = (Method) std::get<0> (key);
        const bool plugIn = isPlugIn (method);
        out << "| " << methodName (method) << " | " << (plugIn ? maskName (std::get<1> (key)) : "-") << " | "
            << (plugIn ? dB (std::get<2> (key)) : "-") << " | ";
        if (real)
            out << dB (-std::get<3> (key)) << " | ";
        out << dB (-std::get<4> (key));
        for (double v : m.values)
            out << " | " << dB (v / m.count);
        out << " |\n";
    }
    return out.str();
}

std::string QualityReport::perMixtureTable (Set set) const
{
    // Each mixture under the fixed settings: defaults, each mode's best setting for the
    // mixture's condition, and the baselines.
    std::vector<std::pair<std::string, std::function<std::optional<Setting> (const Condition&)>>> columns;
    for (auto mode : options.modes)
    {
        const auto method = methodOf (mode);
        columns.push_back ({ methodName (method) + " default",
                             [method] (const Condition&) { return std::optional<Setting> (Setting { method }); } });
        columns.push_back ({ methodName (method) + " best setting", [this, method] (const Condition& c)
                             {
                                 const auto best = bestSetting (separation, c, method, options.maskModes);
                                 return best ? std::optional<Setting> (best->first) : std::nullopt;
                             } });
    }
    if (options.baselines)
        for (auto method : { Method::hpssMargin1, Method::hpssMargin3, Method::idealRatioMask })
            columns.push_back ({ methodName (method),
                                 [method] (const Condition&) { return std::optional<Setting> (Setting { method }); } });

    std::ostringstream out;
    const bool real = set == Set::real;
    out << "| Mixture |" << (real ? " Peak (dBFS) |" : "") << " HNR (dB) |";
    for (const auto& c : columns)
        out << " " << c.first << " |";
    out << "\n|---|" << (real ? "---:|" : "") << "---:|";
    for (size_t i = 0; i < columns.size(); ++i)
        out << "---:|";
    out << "\n";

    std::vector<std::tuple<std::string, float, float>> mixtures;
    for (const auto& r : separation)
        if (r.set == set)
        {
            const auto m = std::make_tuple (r.mixture, r.levelDBFS, r.hnrDB);
            if (std::find (mixtures.begin(), mixtures.end(), m) == mixtures.end())
                mixtures.push_back (m);
        }
    for (const auto& [name, level, hnr] : mixtures)
    {
        const Condition condition { set, real ? std::optional<float> (level) : std::nullopt, hnr, "" };
        out << "| " << name << " |" << (real ? " " + dB (level) + " |" : "") << " " << dB (hnr) << " |";
        for (const auto& c : columns)
        {
            const auto setting = c.second (condition);
            Mean m;
            if (setting)
                for (const auto& r : separation)
                    if (r.set == set && r.mixture == name && r.levelDBFS == level && r.hnrDB == hnr
                        && setting->matches (r))
                        m = { r.scores.harmonic.siSdr, r.scores.ketra.siSdr, 1 };
            out << " " << pair (m) << " |";
        }
        out << "\n";
    }
    return out.str();
}

std::string QualityReport::sceneTable() const
{
    std::ostringstream out;
    out << "| Scene | HNR (dB) | Method | Masks | Threshold (dB) | Harmonic SI-SDR | Harmonic SDR | Ketra SI-SDR | "
           "Ketra SDR |\n"
        << "|---|---:|---|---|---:|---:|---:|---:|---:|\n";
    for (const auto& r : separation)
    {
        if (r.set != Set::synthetic)
            continue;
        const bool plugIn = isPlugIn (r.method);
        out << "| " << r.mixture << " | " << dB (r.hnrDB) << " | " << methodName (r.method) << " | "
            << (plugIn ? maskName (r.softMasks) : "-") << " | " << (plugIn ? dB (r.thresholdDB) : "-") << " | "
            << dB (r.scores.harmonic.siSdr) << " | " << dB (r.scores.harmonic.sdr) << " | "
            << dB (r.scores.ketra.siSdr) << " | " << dB (r.scores.ketra.sdr) << " |\n";
    }
    return out.str();
}

std::string QualityReport::nullTable() const
{
    std::ostringstream out;
    out << "| Mode | Masks | Wet Freq (Hz) | Output vs untouched path (dB) | Harmonic + ketra stems vs output + dry "
           "band (dB) |\n"
        << "|---|---|---:|---:|---:|\n";
    for (const auto& r : nulls)
        out << "| " << modeName (r.mode) << " | " << maskName (r.softMasks) << " | " << format ("%.0f", r.wetFreq)
            << " | " << dB (r.residualDB) << " | " << dB (r.stemSumResidualDB) << " |\n";
    return out.str();
}

std::string QualityReport::acceptanceTable() const
{
    auto percent = [] (double share) { return format ("%.1f %%", 100.0 * share); };
    std::ostringstream out;
    out << "| Mode | Masks | Sines kept by the harmonic stem: projection | correlated | Noise kept by the ketra stem: "
           "projection | correlated | Pass (projection) |\n"
        << "|---|---|---:|---:|---:|---:|---|\n";
    for (const auto& r : acceptance)
    {
        const auto& h = r.retention.harmonic;
        const auto& k = r.retention.ketra;
        const bool pass = h.projected >= acceptanceShare && k.projected >= acceptanceShare;
        out << "| " << modeName (r.mode) << " | " << maskName (r.softMasks) << " | " << percent (h.projected) << " | "
            << percent (h.correlated) << " | " << percent (k.projected) << " | " << percent (k.correlated) << " | "
            << (pass ? "yes" : "**no**") << " |\n";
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
            if (r.set == Set::synthetic && r.method == Method::classic && r.scene == c.scene && r.hnrDB == c.hnrDB
                && r.softMasks == c.softMasks && r.thresholdDB == c.thresholdDB)
            {
                const auto& h = r.scores.harmonic;
                const auto& k = r.scores.ketra;
                out << "    { Scene::" << sceneIds[(int) r.scene] << ", " << format ("%.1ff", r.hnrDB) << ", "
                    << (r.softMasks ? "true" : "false") << ", " << format ("%.1ff", r.thresholdDB) << ", { "
                    << dB (h.siSdr) << ", " << dB (h.sdr) << ", " << dB (k.siSdr) << ", " << dB (k.sdr) << " } },\n";
            }
    return out.str();
}

std::string QualityReport::summary() const
{
    std::ostringstream out;
    out << acceptanceSummary() << "\n";
    for (auto set : { Set::real, Set::synthetic })
        if (std::any_of (separation.begin(), separation.end(), [set] (const Row& r) { return r.set == set; }))
            out << (set == Set::real ? "Real" : "Synthetic") << " mixtures, mean SI-SDR, harmonic / ketra (dB):\n\n"
                << comparisonTable (set) << "\n";
    return out.str();
}

std::string QualityReport::markdown (const std::string& command) const
{
    std::ostringstream out;
    out << "# Separation quality\n\n"
        << "Measured by `vk-quality` (folder `quality/`) on mixtures whose harmonic and noise parts are known: "
           "synthetic scenes and mixtures of real recordings, mono, 44.1 kHz, seed "
        << options.seed << ".\n"
        << "Regenerate this file with:\n\n    " << command << "\n\n"
        << "## Method\n\n"
        << "- **Synthetic scenes** (" << format ("%.1f", options.seconds)
        << " s each). Each scene pairs harmonic material with noise: a 220 Hz tone with 5.5 Hz vibrato "
           "(+-40 cents) over white noise bursts; a tone gliding from 250 Hz to 1 kHz over pink noise bursts; "
           "plucked notes with 0.5 ms onsets among broadband clicks; a lone partial at 7 kHz over band-pass noise "
           "bursts (3 kHz, Q 3); and all of these together. The harmonic part has an RMS of "
        << format ("%.0f", MixtureGenerator::harmonicRmsDB)
        << " dBFS; the noise part is scaled to the harmonic-to-noise energy ratio (HNR).\n"
        << "- **Real mixtures.** Excerpts of CC BY 4.0 recordings (freesound.org / MTG, see "
           "`tests/data/recordings/README.md`): cello, trumpet and a sung female voice (3.0, 2.5 and 3.0 s), each "
           "with ocean and with rain (4.0 s excerpts, cut to the pitched excerpt's length at a seeded offset), "
           "both with 10 ms fades at the edges. The noise is scaled to the HNR, then the mixture and both parts "
           "together so that the mixture peaks at the given level: the same mixtures at "
        << levelName (options.levelsDBFS.empty() ? -1.0f : options.levelsDBFS.front())
        << " and 20 dB lower. The truths are the scaled excerpts; they are approximate (the instruments carry "
           "breath, bow and room noise, the noises a little tonal content), for every method alike.\n"
        << "- **Stems.** The plug-in's engine (`VornKetraEngine`) runs through `OfflineRenderer`, block by "
           "block as a host would: the stems are its \"Harmonic\" and \"Ketra\" part outputs of one run, as "
           "`vorn-ketra --stems` writes them (the dry band below \"Wet Freq\" in the ketra stem), in blocks of "
           "512, latency compensated, with \"separationMode\" Classic or Refined. Other parameters at their "
           "defaults unless the table says otherwise.\n"
        << "- **Baseline.** Median-filter harmonic/percussive separation (quality/MedianFilterHpss), offline, on "
           "the plug-in's STFT (frame 2048 at 44.1 kHz, overlap 4, Hann): H = median of the magnitude "
           "spectrogram along time over "
        << MedianFilterHpss::kernel << " frames, P = median along frequency over " << MedianFilterHpss::kernel
        << " bins; harmonic = H^2 / (H^2 + (m P)^2) X. Margin m = 1: ketra = P^2 / (P^2 + H^2) X; margin 3: "
           "ketra = X - harmonic. Its stems pass through the plug-in's untouched path (below) before scoring. "
           "The ideal ratio mask, |H|^2 / (|H|^2 + |N|^2) from the known parts' spectra on the same STFT, is shown as "
           "the ceiling of per-bin gains, not as a method to beat.\n"
        << "- **Truths.** Each stem is scored against its part as the untouched plug-in would pass it: times the "
           "frame engine's fixed gain (about 0.990) above \"wetFreq\" and through the wet-band crossover's "
           "all-pass, so neither counts as separation error.\n"
        << "- **Scores** in dB, from the end of the frame engine's fade-in (its first N - hop = 1536 samples, which lack "
           "some of their frames) to the end of the mixture: SI-SDR = 10 log10(|a s|^2 / |a s - y|^2) with "
           "a = <y, s> / |s|^2, and SDR = 10 log10(|s|^2 / |s - y|^2), for a stem y and its truth s. "
           "For scale, the mixture itself scores about +HNR against the harmonic truth and -HNR against the "
           "noise truth. \"Best threshold\" and \"best setting\" are chosen per column among the measured "
           "thresholds: the one whose lower margin over the better baseline is largest.\n"
        << "- **Pictures.** `vk-quality --plots DIR` writes spectrograms of one mixture, its stems and its truths "
           "(`--help` for the choice); the README shows two.\n\n";

    out << "## Acceptance summary\n\n" << acceptanceSummary() << "\n";
    if (! options.notes.empty())
        out << options.notes << (options.notes.back() == '\n' ? "\n" : "\n\n");

    const bool haveReal = std::any_of (separation.begin(), separation.end(), [] (const Row& r) { return r.set == Set::real; });
    const bool haveSynthetic =
        std::any_of (separation.begin(), separation.end(), [] (const Row& r) { return r.set == Set::synthetic; });
    if (haveReal)
        out << "## Real mixtures: mean SI-SDR, harmonic / ketra (dB)\n\n"
            << comparisonTable (Set::real) << "\n"
            << "### Real mixtures: every threshold (mean over the mixtures, dB)\n\n"
            << sweepTable (Set::real) << "\n"
            << "### Per real mixture: SI-SDR, harmonic / ketra (dB)\n\n"
            << perMixtureTable (Set::real) << "\n";
    if (haveSynthetic)
        out << "## Synthetic scenes: mean SI-SDR, harmonic / ketra (dB)\n\n"
            << comparisonTable (Set::synthetic) << "\n"
            << "### Mean over the five scenes (dB)\n\n"
            << sweepTable (Set::synthetic) << "\n"
            << "### Per scene: SI-SDR, harmonic / ketra (dB)\n\n"
            << perMixtureTable (Set::synthetic) << "\n"
            << "### Per scene, every setting (dB)\n\n"
            << sceneTable() << "\n";
    if (! nulls.empty())
        out << "## Null test\n\n"
            << "At \"harmoKetraMix\" 0, the output of the combined scene at 0 dB HNR against the input through the "
               "untouched path (engine gain, wet-band all-pass, `vktest::passThrough`): the error energy relative to "
               "the reference's, after the first N - hop samples that the frame engine fades in. Beside it, the "
               "harmonic and ketra renders (\"harmoKetraMix\" -100 and +100) added up against that output plus the dry "
               "band under \"wetFreq\", which both renders carry (`vorn-ketra --stems` puts it in the ketra stem "
               "only).\n\n"
            << nullTable() << "\n";
    if (! acceptance.empty())
        out << "## Acceptance case\n\n"
            << "Five steady sines (200, 447, 1000, 2236 and 5000 Hz, each with a -12 dBFS peak) in white noise of "
               "-30 dBFS RMS, "
            << format ("%.0f", acceptanceSeconds) << " s, default settings, measured from "
            << format ("%.2f", acceptanceSkipStart) << " s to " << format ("%.1f", acceptanceSkipEnd)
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
