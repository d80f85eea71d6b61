// vk-quality: measures how well the plug-in separates synthetic mixtures with known parts and
// writes the numbers up as Markdown.

#include "quality/QualityReport.h"
#include "renderer/AudioFileIO.h"


#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

using namespace vk;

namespace
{
const char* usage = "usage: vk-quality [--output FILE.md] [--seed N] [--seconds S] [--wav-dir DIR] [--test-table] [--quiet]\n"
                    "  Prints the separation scores as Markdown; --output also writes them to FILE.md.\n"
                    "  --test-table prints instead the measured table of tests/quality/SeparationQualityTest.cpp.\n"
                    "  --wav-dir writes every mixture with its harmonic and noise truths as 32-bit WAV files,\n"
                    "  to listen to or to feed to vorn-ketra --stems.\n";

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

bool writeMixtures (const juce::File& dir, const QualityReport::Options& options, std::string& error)
{
    if (! dir.createDirectory())
    {
        error = "cannot create '" + dir.getFullPathName().toStdString() + "'";
        return false;
    }
    const MixtureGenerator generator (options.seed);
    int index = 0;
    for (auto scene : options.scenes)
    {
        ++index;
        for (float hnr : options.hnrsDB)
        {
            const auto m = generator.generate (scene, hnr, options.seconds);
            const auto stem = juce::String (index) + "-hnr" + juce::String ((int) hnr);
            if (! writeWav (dir.getChildFile (stem + "-mixture.wav"), m.mixture, m.sampleRate, error)
                || ! writeWav (dir.getChildFile (stem + "-harmonic.wav"), m.harmonic, m.sampleRate, error)
                || ! writeWav (dir.getChildFile (stem + "-noise.wav"), m.noise, m.sampleRate, error))
                return false;
        }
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
    std::string command = "vk-quality";

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--quiet" || arg == "--test-table")
        {
            (arg == "--quiet" ? quiet : testTable) = true;
            continue;
        }
        if (arg != "--output" && arg != "--seed" && arg != "--seconds" && arg != "--wav-dir")
            return fail ("unknown option " + arg);
        if (i + 1 >= argc)
            return fail (arg + " needs a value");
        const std::string value = argv[++i];
        double number = 0.0;
        if (arg == "--output")
            outputPath = value;
        else if (arg == "--wav-dir")
            wavDir = value;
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
    command += " --output docs/quality.md";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    std::string error;

    if (! wavDir.empty() && ! writeMixtures (cwd.getChildFile (wavDir), options, error))
        return fail (error);

    QualityReport report (options);
    report.run ([quiet] (const std::string& step)
                {
                    if (! quiet)
                        std::cerr << step << "\n";
                });

    if (testTable)
    {
        std::cout << report.regressionTable();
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
