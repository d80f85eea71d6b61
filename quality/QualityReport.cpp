#include "quality/QualityReport.h"

#include "quality/ParallelTasks.h"
#include "quality/SpectrogramPlots.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>

namespace vk
{
namespace
{
using Method = QualityReport::Method;
using Half = QualityReport::Half;
using Category = QualityReport::Category;
using Row = QualityReport::Row;

std::string format (const char* pattern, double value)
{
    char text[64];
    std::snprintf (text, sizeof (text), pattern, value);
    return text;
}

std::string dB (double value) { return format ("%.1f", value); }

std::string signedDB (double value) { return format ("%+.1f", value); }

std::string hnrName (float hnr) { return signedDB (hnr) + " dB HNR"; }

std::string levelName (float level) { return dB (level) + " dBFS"; }

std::string modeName (SeparationMode mode) { return mode == SeparationMode::refined ? "Refined" : "Classic"; }

std::string maskName (bool soft) { return soft ? "soft (Wiener)" : "hard"; }

// Which rows a mean is taken over.
struct Filter
{
    Half half;
    float peakDBFS;
    std::optional<float> hnrDB;
    std::optional<Category> noiseCategory;
    std::optional<std::string> harmonic;
    bool recordedOnly = false;

    bool holds (const Row& r) const
    {
        return r.half == half && r.peakDBFS == peakDBFS && (! hnrDB || r.hnrDB == *hnrDB)
            && (! noiseCategory || r.noiseCategory == *noiseCategory) && (! harmonic || r.harmonic == *harmonic)
            && (! recordedOnly || r.recorded);
    }
};

// One way of separating: a method, and for the plug-in its mask mode and threshold.
struct Setting
{
    Method method;
    bool softMasks = false;
    float thresholdDB = QualityReport::defaultThresholdDB;

    bool matches (const Row& r) const
    {
        return r.method == method
            && (! MethodRunner::isPlugIn (method) || (r.softMasks == softMasks && r.thresholdDB == thresholdDB));
    }
};

struct Mean
{
    double harmonic = 0.0;
    double ketra = 0.0;
    int count = 0;
};

Mean meanOf (const std::vector<Row>& rows, const Filter& f, const Setting& s)
{
    Mean m;
    for (const auto& r : rows)
        if (f.holds (r) && s.matches (r))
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

// The best baseline for each stem on its own (count 0 when none was measured).
struct Best
{
    Mean mean;
    Method harmonicMethod = Method::hpssMargin1, ketraMethod = Method::hpssMargin1;
};

Best bestBaseline (const std::vector<Row>& rows, const Filter& f)
{
    Best best;
    for (auto method : MethodRunner::baselines())
    {
        const auto m = meanOf (rows, f, { method });
        if (m.count == 0)
            continue;
        if (best.mean.count == 0 || m.harmonic > best.mean.harmonic)
        {
            best.mean.harmonic = m.harmonic;
            best.harmonicMethod = method;
        }
        if (best.mean.count == 0 || m.ketra > best.mean.ketra)
        {
            best.mean.ketra = m.ketra;
            best.ketraMethod = method;
        }
        best.mean.count = m.count;
    }
    return best;
}

std::string pair (const Mean& m) { return m.count > 0 ? dB (m.harmonic) + " / " + dB (m.ketra) : "-"; }

// (Refined - best baseline) / (ceiling - best baseline): the part of the way to the ideal mask.
std::string closed (double refined, double base, double ceiling)
{
    return ceiling - base > 0.05 ? format ("%.0f %%", 100.0 * (refined - base) / (ceiling - base)) : "-";
}

std::string verdict (bool pass) { return pass ? "PASS" : "**FAIL**"; }

bool measured (const std::vector<Row>& rows, Half half)
{
    return std::any_of (rows.begin(), rows.end(), [half] (const Row& r) { return r.half == half; });
}

std::vector<std::string> harmonicSourcesOf (Half half)
{
    std::vector<std::string> ids;
    for (const auto& s : Corpus::sources())
        if (s.half == half && ! s.isNoise())
            ids.push_back (s.id);
    return ids;
}
} // namespace

QualityReport::QualityReport (Options optionsToUse) : options (std::move (optionsToUse)) {}

void QualityReport::measureMixture (Half half, const Corpus::Pair& pair, float hnrDB, const Corpus& corpus,
                                    std::vector<Row>& out) const
{
    auto add = [&] (float peak, Method method, bool soft, float threshold, const SeparationEvaluator::Scores& scores)
    {
        out.push_back ({ half, pair.harmonic->id, pair.noise->id, pair.harmonic->category, pair.noise->category,
                         pair.recorded(), peak, hnrDB, method, soft, threshold, scores });
    };
    auto wanted = [this] (Method m) { return std::find (options.methods.begin(), options.methods.end(), m) != options.methods.end(); };

    const auto mixture = corpus.mixture (pair, hnrDB, options.peakDBFS, options.seed);
    MethodRunner runner (mixture);
    for (auto method : MethodRunner::allMethods())
    {
        if (! wanted (method))
            continue;
        add (options.peakDBFS, method, false, defaultThresholdDB,
             SeparationEvaluator::scoreStems (mixture, runner.stems (method)));
        if (method != Method::refined)
            continue;
        SeparationEvaluator::Settings settings;
        if (options.smartResynth)
        {
            settings.softMasks = true;
            add (options.peakDBFS, method, true, defaultThresholdDB,
                 SeparationEvaluator::scoreStems (mixture, runner.stems (method, settings)));
            settings.softMasks = false;
        }
        const bool noisiest = hnrDB == *std::min_element (options.hnrsDB.begin(), options.hnrsDB.end());
        for (float threshold : options.thresholdsDB)
        {
            if (! options.sweepEveryRatio && ! noisiest)
                break;
            settings.thresholdDB = threshold;
            add (options.peakDBFS, method, false, threshold,
                 SeparationEvaluator::scoreStems (mixture, runner.stems (method, settings)));
        }
    }
    if (options.levelCheck)
    {
        const auto quiet = corpus.mixture (pair, hnrDB, options.quietPeakDBFS, options.seed);
        MethodRunner quietRunner (quiet);
        for (auto method : { Method::classic, Method::refined })
            if (wanted (method))
                add (options.quietPeakDBFS, method, false, defaultThresholdDB,
                     SeparationEvaluator::scoreStems (quiet, quietRunner.stems (method)));
    }
}

bool QualityReport::run (const Progress& progress, std::string& error)
{
    separation.clear();
    nulls.clear();
    acceptance.clear();
    categoryPlots.clear();

    Corpus corpus;
    if (! corpus.load (options.paths, error))
        return false;

    struct Task
    {
        Half half;
        Corpus::Pair pair;
        float hnrDB;
    };
    std::vector<Task> tasks;
    for (auto half : options.halves)
        for (const auto& pair : Corpus::pairs (half))
        {
            if ((options.material == Material::recorded && ! pair.recorded())
                || (options.material == Material::synthetic && pair.recorded()))
                continue;
            for (float hnr : options.hnrsDB)
                tasks.push_back ({ half, pair, hnr });
        }

    std::vector<std::vector<Row>> results (tasks.size());
    std::mutex progressLock;
    int done = 0;
    ParallelTasks::run ((int) tasks.size(), options.threads,
                        [&] (int i)
                        {
                            const auto& t = tasks[(size_t) i];
                            measureMixture (t.half, t.pair, t.hnrDB, corpus, results[(size_t) i]);
                            if (progress)
                            {
                                const std::lock_guard<std::mutex> lock (progressLock);
                                progress ("[" + std::to_string (++done) + "/" + std::to_string (tasks.size()) + "] "
                                          + Corpus::halfName (t.half) + ", " + t.pair.name() + ", " + hnrName (t.hnrDB));
                            }
                        });
    for (auto& r : results)
        separation.insert (separation.end(), r.begin(), r.end());

    if (! options.categoryPlotsDir.empty() && ! writeCategoryPlots (corpus, error))
        return false;

    if (! options.checks)
        return true;

    std::vector<SeparationMode> modes;
    for (auto method : { Method::classic, Method::refined })
        if (std::find (options.methods.begin(), options.methods.end(), method) != options.methods.end())
            modes.push_back (method == Method::refined ? SeparationMode::refined : SeparationMode::classic);

    const MixtureGenerator generator (options.seed);
    const auto nullInput = generator.generate (MixtureGenerator::Scene::combined, 0.0f, 3.0);
    for (auto mode : modes)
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
                                   SeparationEvaluator::outputVsInputDB (nullInput.mixture, nullInput.sampleRate, settings),
                                   SeparationEvaluator::nullResidualDB (nullInput.mixture, nullInput.sampleRate, settings),
                                   SeparationEvaluator::stemSumResidualDB (nullInput, settings) });
            }

    const auto sines = generator.steadySinesInWhiteNoise (acceptanceSeconds);
    for (auto mode : modes)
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

bool QualityReport::writeCategoryPlots (const Corpus& corpus, std::string& error)
{
    // One development mixture per noise category, the sung voice over the category's first
    // source at 0 dB HNR: pictures of the held-out half would invite tuning on it.
    for (auto category : Corpus::noiseCategories())
    {
        const Corpus::Pair* chosen = nullptr;
        const auto pairs = Corpus::pairs (Half::development);
        for (const auto& p : pairs)
            if (p.harmonic->id == "singing" && p.noise->category == category)
            {
                chosen = &p;
                break;
            }
        if (chosen == nullptr)
            continue;
        const auto mixture = corpus.mixture (*chosen, 0.0f, options.peakDBFS, options.seed);
        MethodRunner runner (mixture);
        // The baseline with the best mean of the two stems on this mixture.
        Method best = Method::hpssMargin1;
        double bestScore = -std::numeric_limits<double>::infinity();
        SeparationEvaluator::Stems bestStems;
        for (auto method : MethodRunner::baselines())
        {
            auto stems = runner.stems (method);
            const auto s = SeparationEvaluator::scoreStems (mixture, stems);
            if (s.harmonic.siSdr + s.ketra.siSdr > bestScore)
            {
                bestScore = s.harmonic.siSdr + s.ketra.siSdr;
                best = method;
                bestStems = std::move (stems);
            }
        }
        const auto refined = runner.stems (Method::refined);
        std::string prefix = Corpus::categoryName (category);
        std::replace (prefix.begin(), prefix.end(), ' ', '-');
        std::vector<std::string> written;
        if (! SpectrogramPlots::writePictures (options.categoryPlotsDir,
                                               { { prefix + "-harmonic-truth", mixture.harmonic },
                                                 { prefix + "-harmonic-refined", refined.harmonic },
                                                 { prefix + "-harmonic-baseline", bestStems.harmonic },
                                                 { prefix + "-ketra-truth", mixture.noise },
                                                 { prefix + "-ketra-refined", refined.ketra },
                                                 { prefix + "-ketra-baseline", bestStems.ketra } },
                                               mixture.sampleRate, written, error, &mixture.mixture,
                                               SpectrogramPlots::smallWidth, SpectrogramPlots::smallHeight))
            return false;
        categoryPlots.push_back ({ category, mixture.name, MethodRunner::name (best), prefix });
    }
    return true;
}

std::vector<QualityReport::Check> QualityReport::acceptanceChecks (Half half) const
{
    std::vector<Check> checks;
    const Setting refined { Method::refined };
    auto margins = [&] (const Filter& f, double& dh, double& dk)
    {
        const auto base = bestBaseline (separation, f);
        const auto r = meanOf (separation, f, refined);
        dh = r.harmonic - base.mean.harmonic;
        dk = r.ketra - base.mean.ketra;
        return base.mean.count > 0 && r.count > 0;
    };

    for (bool recordedOnly : { false, true })
        for (float hnr : options.hnrsDB)
        {
            const std::string set = recordedOnly ? "recorded mixtures" : "all mixtures";
            const Filter all { half, options.peakDBFS, hnr, std::nullopt, std::nullopt, recordedOnly };
            double dh = 0.0, dk = 0.0;
            if (! margins (all, dh, dk))
                continue;
            checks.push_back ({ hnrName (hnr) + ", " + set + ": mean margin over the best baseline >= "
                                    + dB (targetMeanMarginDB) + " dB, each stem",
                                dh >= targetMeanMarginDB && dk >= targetMeanMarginDB,
                                signedDB (dh) + " / " + signedDB (dk) });
            bool pass = true;
            std::string detail;
            for (auto category : Corpus::noiseCategories())
            {
                Filter f = all;
                f.noiseCategory = category;
                double ch = 0.0, ck = 0.0;
                if (! margins (f, ch, ck))
                    continue;
                pass = pass && ch >= targetCategoryMarginDB && ck >= targetCategoryMarginDB;
                detail += (detail.empty() ? "" : "; ") + Corpus::categoryName (category) + " " + signedDB (ch) + " / "
                        + signedDB (ck);
            }
            checks.push_back ({ hnrName (hnr) + ", " + set + ": margin >= " + dB (targetCategoryMarginDB)
                                    + " dB in every noise category, each stem",
                                pass, detail });
        }

    if (options.levelCheck)
    {
        // Every mixture's scores at both levels, Refined at its defaults.
        double worst = -1.0;
        std::string where;
        for (const auto& quiet : separation)
            if (quiet.half == half && quiet.peakDBFS == options.quietPeakDBFS && refined.matches (quiet))
                for (const auto& loud : separation)
                    if (loud.half == half && loud.peakDBFS == options.peakDBFS && refined.matches (loud)
                        && loud.harmonic == quiet.harmonic && loud.noise == quiet.noise && loud.hnrDB == quiet.hnrDB)
                    {
                        const double d = std::max (std::abs (loud.scores.harmonic.siSdr - quiet.scores.harmonic.siSdr),
                                                   std::abs (loud.scores.ketra.siSdr - quiet.scores.ketra.siSdr));
                        if (d > worst)
                        {
                            worst = d;
                            where = loud.harmonic + " + " + loud.noise + ", " + hnrName (loud.hnrDB);
                        }
                    }
        if (worst >= 0.0)
            checks.push_back ({ "scores at " + levelName (options.peakDBFS) + " and " + levelName (options.quietPeakDBFS)
                                    + " equal within " + dB (targetLevelDifferenceDB) + " dB (every mixture, each stem)",
                                worst <= targetLevelDifferenceDB,
                                "largest difference " + format ("%.2f", worst) + " dB (" + where + ")" });
    }

    if (! options.thresholdsDB.empty() && ! options.hnrsDB.empty())
    {
        // The noisiest material measured: at every threshold the harmonic stem keeps partials.
        const float noisiest = *std::min_element (options.hnrsDB.begin(), options.hnrsDB.end());
        std::vector<float> thresholds = options.thresholdsDB;
        thresholds.push_back (defaultThresholdDB);
        std::sort (thresholds.begin(), thresholds.end());
        bool pass = true;
        double lowest = std::numeric_limits<double>::infinity();
        float at = 0.0f;
        for (float t : thresholds)
        {
            double sum = 0.0;
            int count = 0;
            for (const auto& r : separation)
                if (r.half == half && r.peakDBFS == options.peakDBFS && r.hnrDB == noisiest
                    && Setting { Method::refined, false, t }.matches (r))
                {
                    sum += r.scores.harmonic.kept;
                    ++count;
                }
            if (count == 0)
                continue;
            if (sum / count < lowest)
            {
                lowest = sum / count;
                at = t;
            }
            pass = pass && sum / count >= targetPartialShare;
        }
        if (std::isfinite (lowest))
            checks.push_back ({ "every threshold leaves partials in the harmonic stem at " + hnrName (noisiest)
                                    + " (mean share of the harmonic part kept >= " + format ("%.0f %%", 100.0 * targetPartialShare) + ")",
                                pass, "lowest " + format ("%.0f %%", 100.0 * lowest) + " at " + format ("%.0f", at) + " dB" });
    }
    return checks;
}

std::string QualityReport::acceptanceTable (Half half, float hnr) const
{
    struct Line
    {
        std::string name;
        Filter filter;
    };
    std::vector<Line> lines;
    const Filter all { half, options.peakDBFS, hnr, std::nullopt, std::nullopt, false };
    lines.push_back ({ "**all**", all });
    for (auto category : Corpus::noiseCategories())
    {
        Filter f = all;
        f.noiseCategory = category;
        lines.push_back ({ "noise: " + Corpus::categoryName (category), f });
    }
    Filter recorded = all;
    recorded.recordedOnly = true;
    lines.push_back ({ "**recorded**", recorded });
    for (auto category : Corpus::noiseCategories())
    {
        Filter f = recorded;
        f.noiseCategory = category;
        lines.push_back ({ "recorded, noise: " + Corpus::categoryName (category), f });
    }
    for (const auto& id : harmonicSourcesOf (half))
    {
        Filter f = all;
        f.harmonic = id;
        lines.push_back ({ "harmonic: " + id, f });
    }

    std::ostringstream out;
    out << "| " << hnrName (hnr) << " | Mixtures | IRM (ceiling) | Best baseline | Classic | Refined | Margin | "
           "IRM distance closed |\n|---|---:|---:|---|---:|---:|---:|---:|\n";
    for (const auto& line : lines)
    {
        const auto base = bestBaseline (separation, line.filter);
        const auto r = meanOf (separation, line.filter, { Method::refined });
        const auto c = meanOf (separation, line.filter, { Method::classic });
        const auto irm = meanOf (separation, line.filter, { Method::idealRatioMask });
        const int count = std::max ({ base.mean.count, r.count, c.count });
        if (count == 0)
            continue;
        out << "| " << line.name << " | " << count << " | " << pair (irm) << " | ";
        if (base.mean.count > 0)
            out << pair (base.mean) << " (" << MethodRunner::shortName (base.harmonicMethod) << " / "
                << MethodRunner::shortName (base.ketraMethod) << ")";
        else
            out << "-";
        out << " | " << pair (c) << " | " << pair (r) << " | ";
        if (base.mean.count > 0 && r.count > 0)
            out << signedDB (r.harmonic - base.mean.harmonic) << " / " << signedDB (r.ketra - base.mean.ketra);
        else
            out << "-";
        out << " | ";
        if (base.mean.count > 0 && r.count > 0 && irm.count > 0)
            out << closed (r.harmonic, base.mean.harmonic, irm.harmonic) << " / "
                << closed (r.ketra, base.mean.ketra, irm.ketra);
        else
            out << "-";
        out << " |\n";
    }
    return out.str();
}

std::string QualityReport::summary() const
{
    std::ostringstream out;
    for (auto half : { Half::heldOut, Half::development })
    {
        if (! measured (separation, half))
            continue;
        out << "## Acceptance: " << Corpus::halfName (half) << " half\n\n"
            << "Mean SI-SDR in dB, harmonic / ketra stem, against the parts as mixed, at " << levelName (options.peakDBFS)
            << ". Best baseline: the best of HPSS m1, m3 and HPR b2, b3 for each stem on its own (which, in brackets). "
               "Margin: Refined at its defaults minus the best baseline. IRM distance closed: (Refined - best "
               "baseline) / (IRM - best baseline).\n\n";
        for (float hnr : options.hnrsDB)
            out << acceptanceTable (half, hnr) << "\n";
        for (const auto& c : acceptanceChecks (half))
            out << "- " << verdict (c.pass) << ": " << c.name << " (" << c.detail << ")\n";
        out << "\n";
    }
    return out.str();
}

std::string QualityReport::methodTable (Half half, float hnr, bool byHarmonicSource) const
{
    std::vector<std::pair<std::string, Setting>> columns;
    for (auto method : MethodRunner::allMethods())
    {
        columns.push_back ({ MethodRunner::shortName (method), { method } });
        if (method == Method::refined && options.smartResynth)
            columns.push_back ({ "Refined, Smart Resynth", { method, true } });
    }
    std::vector<std::pair<std::string, Filter>> lines;
    const Filter all { half, options.peakDBFS, hnr, std::nullopt, std::nullopt, false };
    if (byHarmonicSource)
        for (const auto& id : harmonicSourcesOf (half))
        {
            Filter f = all;
            f.harmonic = id;
            lines.push_back ({ id + " (" + Corpus::categoryName (Corpus::find (id)->category) + ")", f });
        }
    else
        for (auto category : Corpus::noiseCategories())
        {
            Filter f = all;
            f.noiseCategory = category;
            lines.push_back ({ Corpus::categoryName (category), f });
        }
    lines.push_back ({ "**all**", all });

    std::ostringstream out;
    out << "| " << (byHarmonicSource ? "Harmonic source" : "Noise category") << ", " << hnrName (hnr) << " | Mixtures |";
    std::vector<Setting> shown;
    for (const auto& [name, setting] : columns)
        if (meanOf (separation, all, setting).count > 0)
        {
            out << " " << name << " |";
            shown.push_back (setting);
        }
    out << "\n|---|---:|";
    for (size_t i = 0; i < shown.size(); ++i)
        out << "---:|";
    out << "\n";
    for (const auto& [name, filter] : lines)
    {
        int count = 0;
        std::string cells;
        for (const auto& s : shown)
        {
            const auto m = meanOf (separation, filter, s);
            count = std::max (count, m.count);
            cells += " " + pair (m) + " |";
        }
        if (count > 0)
            out << "| " << name << " | " << count << " |" << cells << "\n";
    }
    return out.str();
}

std::string QualityReport::recordedTable (Half half, float hnr) const
{
    std::ostringstream out;
    out << "| Recorded mixtures, " << hnrName (hnr) << " | Mixtures |";
    std::vector<Method> shown;
    const Filter all { half, options.peakDBFS, hnr, std::nullopt, std::nullopt, true };
    for (auto method : MethodRunner::allMethods())
        if (meanOf (separation, all, { method }).count > 0)
        {
            out << " " << MethodRunner::shortName (method) << " |";
            shown.push_back (method);
        }
    out << "\n|---|---:|";
    for (size_t i = 0; i < shown.size(); ++i)
        out << "---:|";
    out << "\n";
    std::vector<std::pair<std::string, Filter>> lines;
    for (auto category : Corpus::noiseCategories())
    {
        Filter f = all;
        f.noiseCategory = category;
        lines.push_back ({ Corpus::categoryName (category), f });
    }
    lines.push_back ({ "**all**", all });
    for (const auto& [name, filter] : lines)
    {
        int count = 0;
        std::string cells;
        for (auto method : shown)
        {
            const auto m = meanOf (separation, filter, { method });
            count = std::max (count, m.count);
            cells += " " + pair (m) + " |";
        }
        if (count > 0)
            out << "| " << name << " | " << count << " |" << cells << "\n";
    }
    return out.str();
}

std::string QualityReport::levelTable (Half half) const
{
    std::ostringstream out;
    out << "| Mode, defaults | " << levelName (options.peakDBFS) << " | " << levelName (options.quietPeakDBFS)
        << " | Largest difference of a mixture |\n|---|---:|---:|---:|\n";
    for (auto method : { Method::classic, Method::refined })
    {
        const Filter loud { half, options.peakDBFS, std::nullopt, std::nullopt, std::nullopt, false };
        Filter quiet = loud;
        quiet.peakDBFS = options.quietPeakDBFS;
        const auto a = meanOf (separation, loud, { method }), b = meanOf (separation, quiet, { method });
        if (a.count == 0 || b.count == 0)
            continue;
        double worst = 0.0;
        for (const auto& q : separation)
            if (quiet.holds (q) && Setting { method }.matches (q))
                for (const auto& l : separation)
                    if (loud.holds (l) && Setting { method }.matches (l) && l.harmonic == q.harmonic && l.noise == q.noise
                        && l.hnrDB == q.hnrDB)
                        worst = std::max ({ worst, std::abs (l.scores.harmonic.siSdr - q.scores.harmonic.siSdr),
                                            std::abs (l.scores.ketra.siSdr - q.scores.ketra.siSdr) });
        out << "| " << MethodRunner::name (method) << " | " << pair (a) << " | " << pair (b) << " | "
            << format ("%.2f", worst) << " dB |\n";
    }
    return out.str();
}

std::string QualityReport::sweepTable (Half half) const
{
    std::vector<float> thresholds = options.thresholdsDB;
    thresholds.push_back (defaultThresholdDB);
    std::sort (thresholds.begin(), thresholds.end());
    std::ostringstream out;
    out << "| Threshold (dB) |";
    for (float hnr : options.hnrsDB)
        out << " " << hnrName (hnr) << ": SI-SDR | harmonic part kept |";
    out << "\n|---:|";
    for (size_t i = 0; i < options.hnrsDB.size(); ++i)
        out << "---:|---:|";
    out << "\n";
    for (float t : thresholds)
    {
        out << "| " << format ("%.0f", t) << " |";
        for (float hnr : options.hnrsDB)
        {
            const Filter f { half, options.peakDBFS, hnr, std::nullopt, std::nullopt, false };
            const Setting s { Method::refined, false, t };
            double kept = 0.0;
            int count = 0;
            for (const auto& r : separation)
                if (f.holds (r) && s.matches (r))
                {
                    kept += r.scores.harmonic.kept;
                    ++count;
                }
            out << " " << pair (meanOf (separation, f, s)) << " | "
                << (count > 0 ? format ("%.0f %%", 100.0 * kept / count) : "-") << " |";
        }
        out << "\n";
    }
    return out.str();
}

std::string QualityReport::corpusTable() const
{
    std::ostringstream out;
    out << "| Source | Part | Category | Half | Origin | What |\n|---|---|---|---|---|---|\n";
    for (const auto& s : Corpus::sources())
        out << "| " << s.id << " | " << (s.isNoise() ? "noise" : "harmonic") << " | " << Corpus::categoryName (s.category)
            << " | " << Corpus::halfName (s.half) << " | " << Corpus::originName (s.origin)
            << (s.file.empty() ? "" : " (`" + s.file + "`)") << " | " << s.description << " |\n";
    return out.str();
}

std::string QualityReport::categoryPlotTable() const
{
    std::ostringstream out;
    for (const auto& p : categoryPlots)
    {
        const std::string base = options.categoryPlotsLink + "/" + p.prefix;
        out << "**" << Corpus::categoryName (p.category) << "**: " << p.mixture
            << ", 0 dB HNR; best baseline on it: " << p.baseline << ".\n\n"
            << "| | truth (as mixed) | Refined, defaults | best baseline |\n|---|---|---|---|\n";
        for (const char* stem : { "harmonic", "ketra" })
        {
            out << "| " << stem << " |";
            for (const char* which : { "truth", "refined", "baseline" })
                out << " ![" << p.prefix << " " << stem << " " << which << "](" << base << "-" << stem << "-" << which
                    << ".png) |";
            out << "\n";
        }
        out << "\n";
    }
    return out.str();
}

std::string QualityReport::nullTable() const
{
    std::ostringstream out;
    out << "| Mode | Masks | Wet Freq (Hz) | Output vs input (dB) | Output vs untouched path (dB) | Harmonic + ketra "
           "stems vs output + dry band (dB) |\n|---|---|---:|---:|---:|---:|\n";
    for (const auto& r : nulls)
        out << "| " << modeName (r.mode) << " | " << maskName (r.softMasks) << " | " << format ("%.0f", r.wetFreq)
            << " | " << dB (r.outputVsInputDB) << " | " << dB (r.untouchedPathDB) << " | " << dB (r.stemSumResidualDB)
            << " |\n";
    return out.str();
}

std::string QualityReport::fiveSinesTable() const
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

std::string QualityReport::markdown (const std::string& command) const
{
    std::ostringstream out;
    out << "# Separation quality\n\n"
        << "Measured by `vk-quality` (folder `quality/`) on a corpus of mixtures whose harmonic and noise parts are "
           "known, mono, 44.1 kHz, seed "
        << options.seed << ". Regenerate this file with:\n\n    " << command << "\n\n"
        << "## Method\n\n"
        << "- **Corpus** (`quality/Corpus.cpp`, the table below). Harmonic sources: seven recordings (pitched "
           "instruments and voices; CC BY 4.0, freesound.org / MTG, see `tests/data/recordings/README.md`) and seeded "
           "synthetic chords, vibrato melodies and glides. Noise sources: ocean and rain recordings; white, pink and "
           "brown noise; swelling low noise like wind; hiss with clicks and crackle; hi-hats, snares and cymbals of "
           "two recorded drum kits (Hydrogen's GMRockKit and ColomboAcousticDrumkit, GPL-2+, from Debian's "
           "hydrogen-data and hydrogen-drumkits) in seeded grooves. Each source is in one **half**: the "
           "development half may be tuned on, the held-out half never; the split is by source, and every harmonic "
           "kind and noise category has sources in both. A mixture pairs a harmonic source with a noise source of "
           "the same half (10 ms fades, noise scaled to the harmonic-to-noise energy ratio, HNR), scaled to peak at "
        << levelName (options.peakDBFS) << "; the plug-in also runs on the same mixtures at "
        << levelName (options.quietPeakDBFS) << ". *Recorded* mixtures are those whose two parts are both "
           "recorded sound (drum samples count).\n"
        << "- **Stems.** The plug-in's engine runs block by block as a host would (blocks of 512), and its "
           "\"Harmonic\" and \"Ketra\" part outputs of one run are the stems, latency compensated, as `vorn-ketra "
           "--stems` writes them. \"Refined\" and \"Classic\" are its \"Separation Mode\"; other parameters at their "
           "defaults unless a table says otherwise.\n"
        << "- **Baselines**, offline, on the plug-in's STFT (frame 2048 at 44.1 kHz, overlap 4, Hann). *HPSS* "
           "(quality/MedianFilterHpss): median filters along time and frequency over "
        << MedianFilterHpss::kernel
        << " frames and bins, harmonic = H^2 / (H^2 + (m P)^2) X; margin m = 1: ketra = P^2 / (P^2 + H^2) X; m = 3: "
           "ketra = X - harmonic. *HPR* (quality/HarmonicPercussiveResidual; Driedger, Mueller and Disch, ISMIR "
           "2014): medians over 200 ms along time and 500 Hz along frequency, binary masks with separation factor "
           "beta (H / P > beta harmonic, P / H >= beta percussive, the rest residual); ketra = residual + "
           "percussive. The *ideal ratio mask* |H|^2 / (|H|^2 + |N|^2) X from the known parts is the ceiling of "
           "per-bin gains, not a method to beat.\n"
        << "- **Truths.** Every stem of every method is scored against the parts exactly as they were mixed: no "
           "all-pass, no engine gain. What the plug-in does to a signal it should pass untouched counts as error "
           "(see the null test's \"output vs input\").\n"
        << "- **Scores** in dB from the end of the frame engine's fade-in (its first N - hop = 1536 samples) to the "
           "end: SI-SDR = 10 log10(|a s|^2 / |a s - y|^2) with a = <y, s> / |s|^2, for a stem y and its truth s. "
           "*Harmonic part kept*: a for the harmonic stem, the share of the harmonic part's energy the stem keeps "
           "along it. For scale, the mixture itself scores about +HNR against the harmonic part and -HNR against "
           "the noise.\n\n";

    out << summary();
    if (! options.notes.empty())
        out << options.notes << (options.notes.back() == '\n' ? "\n" : "\n\n");

    out << "## The corpus\n\n" << corpusTable() << "\n";

    for (auto half : { Half::heldOut, Half::development })
    {
        if (! measured (separation, half))
            continue;
        const auto name = Corpus::halfName (half);
        out << "## " << char (std::toupper (name[0])) << name.substr (1) << " half: mean SI-SDR, harmonic / ketra (dB)\n\n";
        for (float hnr : options.hnrsDB)
            out << methodTable (half, hnr, false) << "\n";
        for (float hnr : options.hnrsDB)
            out << methodTable (half, hnr, true) << "\n";
        for (float hnr : options.hnrsDB)
            out << recordedTable (half, hnr) << "\n";
        if (options.levelCheck)
            out << "Level, every mixture of the half:\n\n" << levelTable (half) << "\n";
        if (! options.thresholdsDB.empty())
            out << "Refined (hard masks) at every threshold:\n\n" << sweepTable (half) << "\n";
    }
    if (! categoryPlots.empty())
        out << "## Spectrograms, one mixture per noise category\n\n"
            << "Development mixtures; time left to right, 50 Hz to 10 kHz on a log axis, 90 dB of range, every "
               "picture of a mixture on the mixture's colour scale.\n\n"
            << categoryPlotTable();
    if (! nulls.empty())
        out << "## Null test\n\n"
            << "At \"harmoKetraMix\" 0, the combined synthetic scene at 0 dB HNR: the output against its input "
               "(latency compensated; what the plug-in changes where it should change nothing), and against the "
               "untouched path (engine gain and wet-band all-pass, `vktest::passThrough`): the error energy relative "
               "to the reference's, after the frame engine's fade-in. Beside them, the harmonic and ketra stems added "
               "up against that output plus the dry band under \"wetFreq\", which both renders carry.\n\n"
            << nullTable() << "\n";
    if (! acceptance.empty())
        out << "## Acceptance case\n\n"
            << "Five steady sines (200, 447, 1000, 2236 and 5000 Hz, each with a -12 dBFS peak) in white noise of "
               "-30 dBFS RMS, "
            << format ("%.0f", acceptanceSeconds) << " s, default settings, measured from "
            << format ("%.2f", acceptanceSkipStart) << " s to " << format ("%.1f", acceptanceSkipEnd)
            << " s before the end, against the parts as mixed. *Projection*: the energy of the stem's projection "
               "on its truth over the truth's energy, a^2; this is the measure required to reach "
            << format ("%.0f %%", 100.0 * acceptanceShare)
            << " for both stems. *Correlated*: a itself.\n\n"
            << fiveSinesTable();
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

std::string QualityReport::measureRegressionTable (uint32_t seed, double seconds)
{
    static const char* sceneIds[] = { "vibrato", "glide", "onsets", "highPartial", "combined" };
    const MixtureGenerator generator (seed);
    std::ostringstream out;
    for (const auto& c : regressionCases())
    {
        SeparationEvaluator::Settings settings;
        settings.softMasks = c.softMasks;
        settings.thresholdDB = c.thresholdDB;
        const auto s = SeparationEvaluator::score (generator.generate (c.scene, c.hnrDB, seconds), settings);
        out << "    { Scene::" << sceneIds[(int) c.scene] << ", " << format ("%.1ff", c.hnrDB) << ", "
            << (c.softMasks ? "true" : "false") << ", " << format ("%.1ff", c.thresholdDB) << ", { "
            << dB (s.harmonic.siSdr) << ", " << dB (s.harmonic.sdr) << ", " << dB (s.ketra.siSdr) << ", "
            << dB (s.ketra.sdr) << " } },\n";
    }
    return out.str();
}
} // namespace vk
