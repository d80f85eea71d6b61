// vk-quality: measures how well the plug-in separates mixtures with known parts (synthetic scenes
// and real recordings), next to a median-filter baseline, and writes the numbers up as Markdown.

#include "quality/QualityReport.h"
#include "quality/RecordingMixtures.h"
#include "quality/SpectrogramPlots.h"
#include "renderer/AudioFileIO.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace vk;

namespace
{
const char* usage =
    "usage: vk-quality [options]\n"
    "  Prints the separation scores as Markdown (acceptance summary first).\n"
    "  --output FILE.md     also write them to FILE.md\n"
    "  --notes FILE.md      hand-written Markdown to place after the acceptance summary\n"
    "  --quick              thresholds -110 -100 -90 only, no null test or acceptance case\n"
    "  --real-only          only the mixtures of real recordings\n"
    "  --synthetic-only     only the synthetic scenes\n"
    "  --modes LIST         plug-in modes to measure: classic, refined or classic,refined [both]\n"
    "  --masks LIST         hard, soft or hard,soft (\"smartResynth\" off/on) [both]\n"
    "  --thresholds LIST    thresholds in dB, e.g. -120,-100,-80 [-120,-110,-100,-90,-80,-60,-30,0]\n"
    "  --no-baselines       leave out the median-filter baselines\n"
    "  --no-checks          leave out the null test and the acceptance case\n"
    "  --recordings DIR     where the recording excerpts are [the source tree's tests/data/recordings]\n"
    "  --seed N             seed of the mixtures [1]\n"
    "  --seconds S          length of the synthetic scenes [3]\n"
    "  --wav-dir DIR        write every mixture with its harmonic and noise truths as 32-bit WAV files,\n"
    "                       to listen to or to feed to vorn-ketra --stems\n"
    "  --summary            print only the acceptance summary and the mean tables\n"
    "  --plots DIR          write PNG spectrograms of one mixture instead: mixture, harmonic and\n"
    "                       ketra stems, harmonic and noise truths (the report only runs as well\n"
    "                       with --output or --summary). Chosen with:\n"
    "    --plot-mixture M   pitched+noise (cello, trumpet, singing + ocean, rain) or a synthetic\n"
    "                       scene (vibrato, glide, onsets, highPartial, combined) [singing+rain]\n"
    "    --plot-hnr DB      harmonic-to-noise ratio [0]\n"
    "    --plot-peak DBFS   peak of a real mixture [-1]\n"
    "    --plot-method M    classic, refined, hpss1, hpss3 or ideal (ratio mask) [refined]\n"
    "    --plot-threshold DB, --plot-masks hard|soft   the plug-in's settings [-100, hard]\n"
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

bool writeMixture (const juce::File& dir, const juce::String& stem, const MixtureGenerator::Mixture& m, std::string& error)
{
    return writeWav (dir.getChildFile (stem + "-mixture.wav"), m.mixture, m.sampleRate, error)
        && writeWav (dir.getChildFile (stem + "-harmonic.wav"), m.harmonic, m.sampleRate, error)
        && writeWav (dir.getChildFile (stem + "-noise.wav"), m.noise, m.sampleRate, error);
}

bool writeMixtures (const juce::File& dir, const QualityReport::Options& options, std::string& error)
{
    if (! dir.createDirectory())
    {
        error = "cannot create '" + dir.getFullPathName().toStdString() + "'";
        return false;
    }
    if (options.synthetic)
    {
        const MixtureGenerator generator (options.seed);
        int index = 0;
        for (auto scene : options.scenes)
        {
            ++index;
            for (float hnr : options.hnrsDB)
                if (! writeMixture (dir, juce::String (index) + "-hnr" + juce::String ((int) hnr),
                                    generator.generate (scene, hnr, options.seconds), error))
                    return false;
        }
    }
    if (options.real)
    {
        RecordingMixtures recordings;
        if (! recordings.load (options.recordingsDir, error))
            return false;
        return recordings.forEachMixture (options.hnrsDB, options.levelsDBFS, options.seed,
                                          [&] (const MixtureGenerator::Mixture& mixture, const std::string& name, float)
                                          { return writeMixture (dir, name, mixture, error); });
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    QualityReport::Options options;
    std::string outputPath, wavDir;
    bool quiet = false;
    bool testTable = false;
    bool summaryOnly = false;
    std::string plotsDir;
    SpectrogramPlots::Request plot;
    std::string command = "vk-quality";

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--summary")
        {
            summaryOnly = true;
            continue;
        }
        if (arg == "--quiet" || arg == "--test-table")
        {
            (arg == "--quiet" ? quiet : testTable) = true;
            continue;
        }
        if (arg == "--quick" || arg == "--real-only" || arg == "--synthetic-only" || arg == "--no-baselines"
            || arg == "--no-checks")
        {
            if (arg == "--quick")
            {
                options.thresholdsDB = { -110.0f, -100.0f, -90.0f };
                options.checks = false;
            }
            else if (arg == "--real-only")
                options.synthetic = false;
            else if (arg == "--synthetic-only")
                options.real = false;
            else if (arg == "--no-baselines")
                options.baselines = false;
            else
                options.checks = false;
            command += " " + arg;
            continue;
        }
        const bool plotOption = arg.rfind ("--plot", 0) == 0;
        if (arg != "--output" && arg != "--seed" && arg != "--seconds" && arg != "--wav-dir" && arg != "--modes"
            && arg != "--masks" && arg != "--thresholds" && arg != "--recordings" && arg != "--notes" && arg != "--plots"
            && arg != "--plot-mixture" && arg != "--plot-hnr" && arg != "--plot-peak" && arg != "--plot-method"
            && arg != "--plot-threshold" && arg != "--plot-masks")
            return fail ("unknown option " + arg);
        if (i + 1 >= argc)
            return fail (arg + " needs a value");
        const std::string value = argv[++i];
        double number = 0.0;
        if (plotOption)
        {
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
            else
            {
                if (! parseNumber (value, number) || number < -150.0 || number > 60.0)
                    return fail (arg + " takes a number of dB");
                (arg == "--plot-hnr" ? plot.hnrDB : arg == "--plot-peak" ? plot.peakDBFS : plot.thresholdDB) = (float) number;
            }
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
        else if (arg == "--recordings")
            options.recordingsDir = juce::File::getCurrentWorkingDirectory().getChildFile (value).getFullPathName().toStdString();
        else if (arg == "--modes")
        {
            options.modes.clear();
            for (const auto& item : splitList (value))
            {
                if (item != "classic" && item != "refined")
                    return fail ("--modes takes classic, refined or both, comma-separated");
                options.modes.push_back (item == "classic" ? SeparationMode::classic : SeparationMode::refined);
            }
            if (options.modes.empty())
                return fail ("--modes needs at least one mode");
            command += " --modes " + value;
        }
        else if (arg == "--masks")
        {
            options.maskModes.clear();
            for (const auto& item : splitList (value))
            {
                if (item != "hard" && item != "soft")
                    return fail ("--masks takes hard, soft or both, comma-separated");
                options.maskModes.push_back (item == "soft");
            }
            if (options.maskModes.empty())
                return fail ("--masks needs at least one mask mode");
            command += " --masks " + value;
        }
        else if (arg == "--thresholds")
        {
            options.thresholdsDB.clear();
            for (const auto& item : splitList (value))
            {
                if (! parseNumber (item, number) || number < -150.0 || number > 0.0)
                    return fail ("--thresholds takes comma-separated values from -150 to 0 dB");
                options.thresholdsDB.push_back ((float) number);
            }
            if (options.thresholdsDB.empty())
                return fail ("--thresholds needs at least one value");
            command += " --thresholds " + value;
        }
        else if (arg == "--seed")
        {
            if (! parseNumber (value, number) || number < 0.0 || number > 4294967295.0 || number != std::floor (number))
                return fail ("--seed must be a whole number from 0 to 4294967295");
            options.seed = (uint32_t) number;
            command += " --seed " + value;
        }
        else
        {
            if (! parseNumber (value, number) || number < 0.5 || number > 60.0)
                return fail ("--seconds must be 0.5 to 60");
            options.seconds = number;
            command += " --seconds " + value;
        }
    }
    if (! options.synthetic && ! options.real)
        return fail ("--real-only and --synthetic-only leave nothing to measure");
    if (testTable)
    {
        // The regression test's table: Classic on the synthetic scenes, nothing else.
        options.real = options.baselines = options.checks = false;
        options.synthetic = true;
        options.modes = { SeparationMode::classic };
    }
    command += " --output docs/quality.md";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::string error;

    if (! wavDir.empty() && ! writeMixtures (cwd.getChildFile (wavDir), options, error))
        return fail (error);

    if (! plotsDir.empty())
    {
        plot.seed = options.seed;
        plot.seconds = options.seconds;
        plot.recordingsDir = options.recordingsDir;
        std::vector<std::string> written;
        if (! SpectrogramPlots::write (cwd.getChildFile (plotsDir).getFullPathName().toStdString(), plot, written, error))
            return fail (error);
        if (! quiet)
            for (const auto& file : written)
                std::cerr << "wrote " << file << "\n";
        if (outputPath.empty() && ! summaryOnly && ! testTable)
            return 0;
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

    if (testTable)
    {
        std::cout << report.regressionTable();
        return 0;
    }

    if (summaryOnly)
    {
        std::cout << report.summary();
        return 0;
    }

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
