// vk-quality: measures how well the plug-in separates the mixtures of the quality corpus, next to
// median-filter baselines and the ideal ratio mask, and writes the numbers up as Markdown.

#include "quality/QualityReport.h"
#include "quality/SpectrogramPlots.h"
#include "renderer/AudioFileIO.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <tuple>

using namespace vk;

namespace
{
const char* usage =
    "usage: vk-quality [options]\n"
    "  Prints the separation scores on the corpus as Markdown (acceptance summary first).\n"
    "  --output FILE.md     also write them to FILE.md\n"
    "  --notes FILE.md      hand-written Markdown to place after the acceptance summary\n"
    "  --summary            print only the acceptance summary: margins over the best baseline per row and\n"
    "                       a PASS/FAIL line per target, for the held-out half unless --half says otherwise\n"
    "  --half H             development, heldout or both [both; heldout with --summary]\n"
    "  --methods LIST       classic, refined, hpss1, hpss3, hpr2, hpr3, ideal, comma-separated [all]\n"
    "  --modes LIST         plug-in modes only: classic, refined or classic,refined (baselines stay)\n"
    "  --no-baselines       leave out the baselines and the ideal ratio mask\n"
    "  --quick              a quick look: no threshold sweep, Smart Resynth, level check, null test or\n"
    "                       acceptance case\n"
    "  --real-only          only the mixtures whose two parts are recorded sound\n"
    "  --synthetic-only     only the mixtures with a synthetic part\n"
    "  --masks LIST         hard, or hard,soft to measure Refined with Smart Resynth as well [hard,soft]\n"
    "  --thresholds LIST    Refined's thresholds besides its default, e.g. -120,-60,0\n"
    "                       [-120,-110,-90,-80,-60,-30,0]; \"none\" for no sweep\n"
    "  --no-checks          leave out the null test and the acceptance case\n"
    "  --threads N          mixtures measured at once [one per core]\n"
    "  --recordings DIR     where the recording excerpts are [the source tree's tests/data/recordings]\n"
    "  --drumkits DIR       where Hydrogen's drum kits are [/usr/share/hydrogen/data/drumkits]\n"
    "  --seed N             seed of the mixtures [1]\n"
    "  --wav-dir DIR        write every mixture with its harmonic and noise truths as 32-bit WAV files, and\n"
    "                       DIR/index.csv; the development half only, unless --half heldout is given\n"
    "  --category-plots DIR write spectrograms of one mixture per noise category (truths, Refined, best\n"
    "                       baseline) and show them in the report\n"
    "  --plots DIR          write PNG spectrograms of one mixture instead: mixture, harmonic and\n"
    "                       ketra stems, harmonic and noise truths (the report only runs as well\n"
    "                       with --output or --summary). Chosen with:\n"
    "    --plot-mixture M   HARMONIC+NOISE corpus source ids (e.g. singing+ocean), or a synthetic\n"
    "                       scene (vibrato, glide, onsets, highPartial, combined) [singing+ocean]\n"
    "    --plot-hnr DB      harmonic-to-noise ratio [0]\n"
    "    --plot-peak DBFS   peak of a corpus mixture [-1]\n"
    "    --plot-method M    classic, refined, hpss1, hpss3, hpr2, hpr3 or ideal [refined]\n"
    "    --plot-threshold DB, --plot-masks hard|soft   the plug-in's settings [-100, hard]\n"
    "  --seconds S          length of the synthetic scenes (--plots, --test-table) [3]\n"
    "  --test-table         print instead the measured table of tests/quality/SeparationQualityTest.cpp\n"
    "  --quiet              no progress on stderr\n";

int fail (const std::string& message)
{
    std::cerr << "vk-quality: error: " << message << "\n" << usage;
    return 1;
}

bool parseNumber (const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return ! text.empty() && end == text.c_str() + text.size() && std::isfinite (value);
}

std::vector<std::string> splitList (const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream in (text);
    std::string item;
    while (std::getline (in, item, ','))
        items.push_back (item);
    return items;
}

bool writeWav (const juce::File& file, const std::vector<float>& samples, double sampleRate, std::string& error)
{
    AudioFileIO::Audio audio;
    audio.sampleRate = sampleRate;
    audio.bitsPerSample = 32;
    audio.formatName = "WAV file";
    audio.samples.setSize (1, (int) samples.size());
    audio.samples.copyFrom (0, 0, samples.data(), (int) samples.size());
    return AudioFileIO::write (file, audio, true, error);
}

// Every mixture of one half with its two truths, and an index of them for scripts.
bool writeMixtures (const juce::File& dir, Corpus::Half half, const QualityReport::Options& options,
                    std::string& error)
{
    Corpus corpus;
    if (! corpus.load (options.paths, error))
        return false;
    const auto folder = dir.getChildFile (half == Corpus::Half::development ? "development" : "heldout");
    if (! folder.createDirectory())
    {
        error = "cannot create '" + folder.getFullPathName().toStdString() + "'";
        return false;
    }
    std::ofstream index (folder.getChildFile ("index.csv").getFullPathName().toStdString());
    index << "name,half,harmonic,harmonic_category,noise,noise_category,recorded,hnr_db,peak_dbfs\n";
    for (const auto& pair : Corpus::pairs (half))
        for (float hnr : options.hnrsDB)
        {
            const auto name = pair.harmonic->id + "+" + pair.noise->id + "-hnr" + std::to_string ((int) hnr);
            const auto m = corpus.mixture (pair, hnr, options.peakDBFS, options.seed);
            if (! writeWav (folder.getChildFile (name + "-mixture.wav"), m.mixture, m.sampleRate, error)
                || ! writeWav (folder.getChildFile (name + "-harmonic.wav"), m.harmonic, m.sampleRate, error)
                || ! writeWav (folder.getChildFile (name + "-noise.wav"), m.noise, m.sampleRate, error))
                return false;
            index << name << "," << Corpus::halfName (half) << "," << pair.harmonic->id << ","
                  << Corpus::categoryName (pair.harmonic->category) << "," << pair.noise->id << ","
                  << Corpus::categoryName (pair.noise->category) << "," << (pair.recorded() ? 1 : 0) << "," << hnr
                  << "," << options.peakDBFS << "\n";
        }
    if (! index)
    {
        error = "cannot write the index in '" + folder.getFullPathName().toStdString() + "'";
        return false;
    }
    return true;
}
// What the command line asks for.
struct Settings
{
    QualityReport::Options options;
    std::string outputPath, wavDir, plotsDir, categoryPlotsDir;
    std::optional<std::string> half;
    bool quiet = false, testTable = false, summaryOnly = false;
    double seconds = 3.0;
    SpectrogramPlots::Request plot;
    // The command the report says it was made with.
    std::string command = "vk-quality";
};

// The options' raw texts, as CLI11 collects them; checked and applied by applyOptions.
struct OptionTexts
{
    bool help = false, quick = false, realOnly = false, syntheticOnly = false, noBaselines = false, noChecks = false;
    std::string notes, methods, modes, masks, thresholds, threads, recordings, drumKits, seed, plotMasks, plotHnr,
        plotPeak, plotThreshold, seconds;
};

// CLI11's messages name its own types; ours name the option, on one line.
std::string describe (const CLI::ParseError& e)
{
    std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError*> (&e) != nullptr)
    {
        const auto colon = what.find (": ");
        return "unknown option " + (colon == std::string::npos ? what : what.substr (colon + 2));
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*> (&e) != nullptr)
        return what.substr (0, what.find (':')) + " needs a value";
    std::replace (what.begin(), what.end(), '\n', ' ');
    return what;
}

// Reads the command line into the settings and the option texts; an error text when it can't.
std::string parseCommandLine (int argc, char* argv[], Settings& s, OptionTexts& t)
{
    CLI::App app ("vk-quality", "vk-quality");
    app.set_help_flag();
    app.add_flag ("-h,--help", t.help);
    app.add_flag ("--summary", s.summaryOnly);
    app.add_flag ("--quiet", s.quiet);
    app.add_flag ("--test-table", s.testTable);
    app.add_flag ("--quick", t.quick);
    app.add_flag ("--real-only", t.realOnly);
    app.add_flag ("--synthetic-only", t.syntheticOnly);
    app.add_flag ("--no-baselines", t.noBaselines);
    app.add_flag ("--no-checks", t.noChecks);
    app.add_option ("--output", s.outputPath);
    app.add_option ("--wav-dir", s.wavDir);
    app.add_option ("--plots", s.plotsDir);
    app.add_option ("--category-plots", s.categoryPlotsDir);
    app.add_option ("--plot-mixture", s.plot.mixture);
    app.add_option ("--plot-method", s.plot.method);
    app.add_option ("--half", s.half);
    for (auto& [name, text] : { std::pair<const char*, std::string*> { "--notes", &t.notes }, { "--methods", &t.methods },
                                { "--modes", &t.modes }, { "--masks", &t.masks }, { "--thresholds", &t.thresholds },
                                { "--threads", &t.threads }, { "--recordings", &t.recordings }, { "--drumkits", &t.drumKits },
                                { "--seed", &t.seed }, { "--plot-masks", &t.plotMasks }, { "--plot-hnr", &t.plotHnr },
                                { "--plot-peak", &t.plotPeak }, { "--plot-threshold", &t.plotThreshold },
                                { "--seconds", &t.seconds } })
        app.add_option (name, *text);
    // A repeated option takes its last value.
    for (auto* option : app.get_options())
        if (option->get_expected_min() > 0)
            option->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return describe (e);
    }
    return {};
}

// Checks the option texts and applies them to the report's options and the plot request.
std::string applyOptions (const OptionTexts& t, Settings& s)
{
    auto& options = s.options;
    auto given = [] (const std::string& text) { return ! text.empty(); };
    auto keep = [&options] (auto predicate)
    {
        options.methods.erase (std::remove_if (options.methods.begin(), options.methods.end(), predicate),
                               options.methods.end());
    };
    double number = 0.0;

    if (t.quick)
    {
        options.thresholdsDB.clear();
        options.smartResynth = options.levelCheck = options.checks = false;
        s.command += " --quick";
    }
    if (t.realOnly || t.syntheticOnly)
    {
        if (t.realOnly && t.syntheticOnly)
            return "--real-only and --synthetic-only exclude each other";
        options.material = t.realOnly ? QualityReport::Material::recorded : QualityReport::Material::synthetic;
        s.command += t.realOnly ? " --real-only" : " --synthetic-only";
    }
    if (given (t.plotMasks))
    {
        if (t.plotMasks != "hard" && t.plotMasks != "soft")
            return "--plot-masks takes hard or soft";
        s.plot.softMasks = t.plotMasks == "soft";
    }
    for (auto [name, text, target] : { std::tuple { "--plot-hnr", &t.plotHnr, &s.plot.hnrDB },
                                       std::tuple { "--plot-peak", &t.plotPeak, &s.plot.peakDBFS },
                                       std::tuple { "--plot-threshold", &t.plotThreshold, &s.plot.thresholdDB } })
        if (given (*text))
        {
            if (! parseNumber (*text, number) || number < -150.0 || number > 60.0)
                return std::string (name) + " takes a number of dB";
            *target = (float) number;
        }
    if (given (t.notes))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (t.notes);
        if (! file.existsAsFile())
            return "no notes file '" + t.notes + "'";
        options.notes = file.loadFileAsString().toStdString();
        s.command += " --notes " + t.notes;
    }
    if (given (s.categoryPlotsDir))
        s.command += " --category-plots " + s.categoryPlotsDir;
    for (auto [text, reportDir, plotDir] : { std::tuple { &t.recordings, &options.paths.recordings, &s.plot.recordingsDir },
                                             std::tuple { &t.drumKits, &options.paths.drumKits, &s.plot.drumKitsDir } })
        if (given (*text))
            *reportDir = *plotDir = juce::File::getCurrentWorkingDirectory().getChildFile (*text).getFullPathName().toStdString();
    if (s.half)
    {
        if (*s.half != "development" && *s.half != "heldout" && *s.half != "both")
            return "--half takes development, heldout or both";
        s.command += " --half " + *s.half;
    }
    if (given (t.methods))
    {
        options.methods.clear();
        for (const auto& item : splitList (t.methods))
        {
            const auto method = MethodRunner::fromId (item);
            if (! method)
                return "--methods takes " + MethodRunner::ids() + ", comma-separated";
            if (std::find (options.methods.begin(), options.methods.end(), *method) == options.methods.end())
                options.methods.push_back (*method);
        }
        if (options.methods.empty())
            return "--methods needs at least one method";
        s.command += " --methods " + t.methods;
    }
    if (t.noBaselines)
    {
        keep ([] (auto m) { return ! MethodRunner::isPlugIn (m); });
        s.command += " --no-baselines";
    }
    if (given (t.modes))
    {
        std::vector<MethodRunner::Method> modes;
        for (const auto& item : splitList (t.modes))
        {
            if (item != "classic" && item != "refined")
                return "--modes takes classic, refined or both, comma-separated";
            modes.push_back (*MethodRunner::fromId (item));
        }
        if (modes.empty())
            return "--modes needs at least one mode";
        keep ([&modes] (auto m) { return MethodRunner::isPlugIn (m) && std::find (modes.begin(), modes.end(), m) == modes.end(); });
        s.command += " --modes " + t.modes;
    }
    if (given (t.masks))
    {
        bool hard = false, soft = false;
        for (const auto& item : splitList (t.masks))
        {
            if (item != "hard" && item != "soft")
                return "--masks takes hard or hard,soft";
            (item == "hard" ? hard : soft) = true;
        }
        if (! hard)
            return "--masks needs hard: the defaults are measured with hard masks";
        options.smartResynth = soft;
        s.command += " --masks " + t.masks;
    }
    if (given (t.thresholds))
    {
        options.thresholdsDB.clear();
        if (t.thresholds != "none")
            for (const auto& item : splitList (t.thresholds))
            {
                if (! parseNumber (item, number) || number < -150.0 || number > 0.0)
                    return "--thresholds takes comma-separated values from -150 to 0 dB, or none";
                if ((float) number != QualityReport::defaultThresholdDB)
                    options.thresholdsDB.push_back ((float) number);
            }
        s.command += " --thresholds " + t.thresholds;
    }
    if (t.noChecks)
    {
        options.checks = false;
        s.command += " --no-checks";
    }
    auto whole = [&number] (const std::string& text, double lo, double hi)
    { return parseNumber (text, number) && number >= lo && number <= hi && number == std::floor (number); };
    if (given (t.threads))
    {
        if (! whole (t.threads, 1.0, 64.0))
            return "--threads must be a whole number from 1 to 64";
        options.threads = (int) number;
    }
    if (given (t.seed))
    {
        if (! whole (t.seed, 0.0, 4294967295.0))
            return "--seed must be a whole number from 0 to 4294967295";
        options.seed = s.plot.seed = (uint32_t) number;
        s.command += " --seed " + t.seed;
    }
    if (given (t.seconds))
    {
        if (! parseNumber (t.seconds, number) || number < 0.5 || number > 60.0)
            return "--seconds must be 0.5 to 60";
        s.seconds = s.plot.seconds = number;
    }

    if (s.summaryOnly)
    {
        // What the acceptance lines need, no more.
        options.smartResynth = false;
        options.sweepEveryRatio = false;
        options.checks = false;
    }
    const std::string halfChoice = s.half.value_or (s.summaryOnly ? "heldout" : "both");
    options.halves.clear();
    if (halfChoice != "heldout")
        options.halves.push_back (Corpus::Half::development);
    if (halfChoice != "development")
        options.halves.push_back (Corpus::Half::heldOut);
    return {};
}

// The mixtures as WAV files; true when that was all the command asked for.
bool writeMixtureFiles (const Settings& s, std::string& error, bool& done)
{
    done = false;
    if (s.wavDir.empty())
        return true;
    // The held-out half is for figures that count, never for prototyping: only on request.
    const auto which = s.half == std::optional<std::string> ("heldout") ? Corpus::Half::heldOut : Corpus::Half::development;
    if (! writeMixtures (juce::File::getCurrentWorkingDirectory().getChildFile (s.wavDir), which, s.options, error))
        return false;
    if (! s.quiet)
        std::cerr << "wrote the " << Corpus::halfName (which) << " half's mixtures to " << s.wavDir << "\n";
    done = s.outputPath.empty() && ! s.summaryOnly && s.plotsDir.empty();
    return true;
}

// The spectrograms of one mixture; done as for writeMixtureFiles.
bool writePlots (const Settings& s, std::string& error, bool& done)
{
    done = false;
    if (s.plotsDir.empty())
        return true;
    std::vector<std::string> written;
    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (s.plotsDir).getFullPathName().toStdString();
    if (! SpectrogramPlots::write (dir, s.plot, written, error))
        return false;
    if (! s.quiet)
        for (const auto& file : written)
            std::cerr << "wrote " << file << "\n";
    done = s.outputPath.empty() && ! s.summaryOnly;
    return true;
}

// Measures the corpus and prints the report (or its summary), also into --output.
bool writeReport (Settings& s, std::string& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (! s.categoryPlotsDir.empty())
    {
        const auto dir = cwd.getChildFile (s.categoryPlotsDir);
        s.options.categoryPlotsDir = dir.getFullPathName().toStdString();
        const auto from = s.outputPath.empty() ? cwd : cwd.getChildFile (s.outputPath).getParentDirectory();
        s.options.categoryPlotsLink = dir.getRelativePathFrom (from).toStdString();
    }

    QualityReport report (s.options);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool quiet = s.quiet;
    if (! report.run ([quiet] (const std::string& step)
                      {
                          if (! quiet)
                              std::cerr << step << "\n";
                      },
                      error))
        return false;
    if (! quiet)
        std::cerr << "measured in " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1)
                  << " s\n";

    if (s.summaryOnly)
    {
        std::cout << report.summary();
        return true;
    }

    // Run from the source tree; the build puts the tool in build/bin.
    const auto text = report.markdown ("cmake --build build --target vk-quality && build/bin/" + s.command
                                       + " --output docs/quality.md");
    std::cout << text;
    if (s.outputPath.empty())
        return true;
    const auto file = cwd.getChildFile (s.outputPath);
    std::ofstream out (file.getFullPathName().toStdString());
    out << text;
    if (! out)
    {
        error = "cannot write '" + file.getFullPathName().toStdString() + "'";
        return false;
    }
    if (! quiet)
        std::cerr << "wrote " << file.getFullPathName() << "\n";
    return true;
}
} // namespace


int main (int argc, char* argv[])
{
    Settings settings;
    OptionTexts texts;
    if (auto error = parseCommandLine (argc, argv, settings, texts); ! error.empty())
        return fail (error);
    if (texts.help)
    {
        std::cout << usage;
        return 0;
    }
    if (auto error = applyOptions (texts, settings); ! error.empty())
        return fail (error);

    if (settings.testTable)
    {
        std::cout << QualityReport::measureRegressionTable (settings.options.seed, settings.seconds);
        return 0;
    }
    std::string error;
    bool done = false;
    if (! writeMixtureFiles (settings, error, done))
        return fail (error);
    if (done)
        return 0;
    if (! writePlots (settings, error, done))
        return fail (error);
    if (done)
        return 0;
    if (! writeReport (settings, error))
        return fail (error);
    return 0;
}
