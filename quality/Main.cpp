// vk-quality: measures how well the plug-in separates the mixtures of the quality corpus, next to
// median-filter baselines and the ideal ratio mask, and writes the numbers up as Markdown.

#include "quality/QualityReport.h"
#include "quality/SpectrogramPlots.h"
#include "renderer/AudioFileIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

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
} // namespace

int main (int argc, char* argv[])
{
    QualityReport::Options options;
    std::string outputPath, wavDir, plotsDir, categoryPlotsDir;
    std::optional<std::string> half;
    bool quiet = false, testTable = false, summaryOnly = false;
    double seconds = 3.0;
    SpectrogramPlots::Request plot;
    std::string command = "vk-quality";
    auto keep = [&options] (auto predicate)
    {
        options.methods.erase (std::remove_if (options.methods.begin(), options.methods.end(), predicate),
                               options.methods.end());
    };

    const std::vector<std::string> valued { "--output", "--notes", "--half", "--methods", "--modes", "--masks",
                                            "--thresholds", "--threads", "--recordings", "--drumkits", "--seed",
                                            "--wav-dir", "--category-plots", "--plots", "--plot-mixture", "--plot-hnr",
                                            "--plot-peak", "--plot-method", "--plot-threshold", "--plot-masks",
                                            "--seconds" };
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--summary" || arg == "--quiet" || arg == "--test-table")
        {
            (arg == "--summary" ? summaryOnly : arg == "--quiet" ? quiet : testTable) = true;
            continue;
        }
        if (arg == "--quick" || arg == "--real-only" || arg == "--synthetic-only" || arg == "--no-baselines"
            || arg == "--no-checks")
        {
            if (arg == "--quick")
            {
                options.thresholdsDB.clear();
                options.smartResynth = options.levelCheck = options.checks = false;
            }
            else if (arg == "--real-only")
                options.material = QualityReport::Material::recorded;
            else if (arg == "--synthetic-only")
                options.material = QualityReport::Material::synthetic;
            else if (arg == "--no-baselines")
                keep ([] (auto m) { return ! MethodRunner::isPlugIn (m); });
            else
                options.checks = false;
            command += " " + arg;
            continue;
        }
        if (std::find (valued.begin(), valued.end(), arg) == valued.end())
            return fail ("unknown option " + arg);
        if (i + 1 >= argc)
            return fail (arg + " needs a value");
        const std::string value = argv[++i];
        double number = 0.0;
        if (arg == "--plots")
            plotsDir = value;
        else if (arg == "--plot-mixture")
            plot.mixture = value;
        else if (arg == "--plot-method")
            plot.method = value;
        else if (arg == "--plot-masks")
        {
            if (value != "hard" && value != "soft")
                return fail ("--plot-masks takes hard or soft");
            plot.softMasks = value == "soft";
        }
        else if (arg == "--plot-hnr" || arg == "--plot-peak" || arg == "--plot-threshold")
        {
            if (! parseNumber (value, number) || number < -150.0 || number > 60.0)
                return fail (arg + " takes a number of dB");
            (arg == "--plot-hnr" ? plot.hnrDB : arg == "--plot-peak" ? plot.peakDBFS : plot.thresholdDB) = (float) number;
        }
        else if (arg == "--notes")
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            if (! file.existsAsFile())
                return fail ("no notes file '" + value + "'");
            options.notes = file.loadFileAsString().toStdString();
            command += " --notes " + value;
        }
        else if (arg == "--output")
            outputPath = value;
        else if (arg == "--wav-dir")
            wavDir = value;
        else if (arg == "--category-plots")
        {
            categoryPlotsDir = value;
            command += " --category-plots " + value;
        }
        else if (arg == "--recordings" || arg == "--drumkits")
        {
            const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName().toStdString();
            (arg == "--recordings" ? options.paths.recordings : options.paths.drumKits) = dir;
            (arg == "--recordings" ? plot.recordingsDir : plot.drumKitsDir) = dir;
        }
        else if (arg == "--half")
        {
            if (value != "development" && value != "heldout" && value != "both")
                return fail ("--half takes development, heldout or both");
            half = value;
            command += " --half " + value;
        }
        else if (arg == "--methods")
        {
            options.methods.clear();
            for (const auto& item : splitList (value))
            {
                const auto method = MethodRunner::fromId (item);
                if (! method)
                    return fail ("--methods takes " + MethodRunner::ids() + ", comma-separated");
                if (std::find (options.methods.begin(), options.methods.end(), *method) == options.methods.end())
                    options.methods.push_back (*method);
            }
            if (options.methods.empty())
                return fail ("--methods needs at least one method");
            command += " --methods " + value;
        }
        else if (arg == "--modes")
        {
            std::vector<MethodRunner::Method> modes;
            for (const auto& item : splitList (value))
            {
                if (item != "classic" && item != "refined")
                    return fail ("--modes takes classic, refined or both, comma-separated");
                modes.push_back (*MethodRunner::fromId (item));
            }
            if (modes.empty())
                return fail ("--modes needs at least one mode");
            keep ([&modes] (auto m)
                  { return MethodRunner::isPlugIn (m) && std::find (modes.begin(), modes.end(), m) == modes.end(); });
            command += " --modes " + value;
        }
        else if (arg == "--masks")
        {
            bool hard = false, soft = false;
            for (const auto& item : splitList (value))
            {
                if (item != "hard" && item != "soft")
                    return fail ("--masks takes hard or hard,soft");
                (item == "hard" ? hard : soft) = true;
            }
            if (! hard)
                return fail ("--masks needs hard: the defaults are measured with hard masks");
            options.smartResynth = soft;
            command += " --masks " + value;
        }
        else if (arg == "--thresholds")
        {
            options.thresholdsDB.clear();
            if (value != "none")
                for (const auto& item : splitList (value))
                {
                    if (! parseNumber (item, number) || number < -150.0 || number > 0.0)
                        return fail ("--thresholds takes comma-separated values from -150 to 0 dB, or none");
                    if ((float) number != QualityReport::defaultThresholdDB)
                        options.thresholdsDB.push_back ((float) number);
                }
            command += " --thresholds " + value;
        }
        else if (arg == "--threads" || arg == "--seed")
        {
            const double limit = arg == "--threads" ? 64.0 : 4294967295.0;
            if (! parseNumber (value, number) || number < (arg == "--threads" ? 1.0 : 0.0) || number > limit
                || number != std::floor (number))
                return fail (arg + " must be a whole number from " + (arg == "--threads" ? "1 to 64" : "0 to 4294967295"));
            if (arg == "--threads")
                options.threads = (int) number;
            else
            {
                options.seed = plot.seed = (uint32_t) number;
                command += " --seed " + value;
            }
        }
        else
        {
            if (! parseNumber (value, number) || number < 0.5 || number > 60.0)
                return fail ("--seconds must be 0.5 to 60");
            seconds = plot.seconds = number;
        }
    }

    if (summaryOnly)
    {
        // What the acceptance lines need, no more.
        options.smartResynth = false;
        options.sweepEveryRatio = false;
        options.checks = false;
    }
    const std::string halfChoice = half.value_or (summaryOnly ? "heldout" : "both");
    options.halves.clear();
    if (halfChoice != "heldout")
        options.halves.push_back (Corpus::Half::development);
    if (halfChoice != "development")
        options.halves.push_back (Corpus::Half::heldOut);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::string error;

    if (testTable)
    {
        std::cout << QualityReport::measureRegressionTable (options.seed, seconds);
        return 0;
    }

    if (! wavDir.empty())
    {
        // The held-out half is for figures that count, never for prototyping: only on request.
        const auto which = half == std::optional<std::string> ("heldout") ? Corpus::Half::heldOut : Corpus::Half::development;
        if (! writeMixtures (cwd.getChildFile (wavDir), which, options, error))
            return fail (error);
        if (! quiet)
            std::cerr << "wrote the " << Corpus::halfName (which) << " half's mixtures to " << wavDir << "\n";
        if (outputPath.empty() && ! summaryOnly && plotsDir.empty())
            return 0;
    }

    if (! plotsDir.empty())
    {
        std::vector<std::string> written;
        if (! SpectrogramPlots::write (cwd.getChildFile (plotsDir).getFullPathName().toStdString(), plot, written, error))
            return fail (error);
        if (! quiet)
            for (const auto& file : written)
                std::cerr << "wrote " << file << "\n";
        if (outputPath.empty() && ! summaryOnly)
            return 0;
    }

    if (! categoryPlotsDir.empty())
    {
        const auto dir = cwd.getChildFile (categoryPlotsDir);
        options.categoryPlotsDir = dir.getFullPathName().toStdString();
        const auto from = outputPath.empty() ? cwd : cwd.getChildFile (outputPath).getParentDirectory();
        options.categoryPlotsLink = dir.getRelativePathFrom (from).toStdString();
    }

    QualityReport report (options);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    if (! report.run ([quiet] (const std::string& step)
                      {
                          if (! quiet)
                              std::cerr << step << "\n";
                      },
                      error))
        return fail (error);
    if (! quiet)
        std::cerr << "measured in " << juce::String ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, 1)
                  << " s\n";

    if (summaryOnly)
    {
        std::cout << report.summary();
        return 0;
    }

    command += " --output docs/quality.md";
    // Run from the source tree; the build puts the tool in build/bin.
    const auto text = report.markdown ("cmake --build build --target vk-quality && build/bin/" + command);
    std::cout << text;

    if (! outputPath.empty())
    {
        const auto file = cwd.getChildFile (outputPath);
        std::ofstream out (file.getFullPathName().toStdString());
        out << text;
        if (! out)
            return fail ("cannot write '" + file.getFullPathName().toStdString() + "'");
        if (! quiet)
            std::cerr << "wrote " << file.getFullPathName() << "\n";
    }
    return 0;
}
