// vorn-ketra: renders an audio file through the plug-in's real processor.

#include "renderer/AudioFileIO.h"
#include "renderer/DemoSignal.h"
#include "renderer/OfflineRenderer.h"
#include "renderer/RenderOptions.h"


#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace vk;

namespace
{
int fail (const std::string& message)
{
    std::cerr << "vorn-ketra: error: " << message << "\n";
    return 1;
}

// A bar on stderr for renders of more than a few seconds of audio.
OfflineRenderer::Progress progressBar (const std::string& label, bool enabled)
{
    if (! enabled)
        return {};
    return [label] (double done)
    {
        const int width = 40;
        const int filled = (int) (done * width + 0.5);
        std::fprintf (stderr, "\r%-10s [%s%s] %3d%%", label.c_str(), std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), ' ').c_str(), (int) (done * 100.0 + 0.5));
        if (done >= 1.0)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    };
}

bool samePath (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    return a.exists() && b.exists() && a.getLinkedTarget() == b.getLinkedTarget();
}

int run (const RenderOptions& options)
{
    AudioFileIO::Audio input;
    std::string error;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outFile = options.outputPath.empty() ? juce::File() : cwd.getChildFile (options.outputPath);

    if (options.demo)
    {
        input.sampleRate = 44100.0;
        input.bitsPerSample = 24;
        input.formatName = "WAV file";
        input.samples = DemoSignal::generate (input.sampleRate);
    }
    else
    {
        const auto inFile = cwd.getChildFile (options.inputPath);
        if (outFile != juce::File() && samePath (inFile, outFile))
            return fail ("the output file is the input file; choose another output");
        if (! AudioFileIO::read (inFile, input, error))
            return fail (error);
    }

    // The output keeps the input's format, so its name must say so.
    auto checkExtension = [&] (const juce::File& f) -> bool
    {
        const auto wanted = AudioFileIO::formatForExtension (f);
        if (wanted == input.formatName)
            return true;
        error = "'" + f.getFullPathName().toStdString() + "' must be a "
                + (input.formatName == "WAV file" ? std::string (".wav") : std::string (".aif or .aiff"))
                + " file, like the input";
        return false;
    };

    struct Job
    {
        juce::File file;
        std::map<std::string, float> parameters;
        std::string label;
    };
    std::vector<Job> jobs;
    if (outFile != juce::File())
        jobs.push_back ({ outFile, options.parameters, "output" });
    if (! options.stemsDir.empty())
    {
        const auto dir = cwd.getChildFile (options.stemsDir);
        const auto ext = input.formatName == "WAV file" ? juce::String (".wav") : juce::String (".aiff");
        auto withMix = [&] (float mix)
        {
            auto p = options.parameters;
            p["harmoKetraMix"] = mix;
            return p;
        };
        jobs.push_back ({ dir.getChildFile ("harmonic" + ext), withMix (-100.0f), "harmonic" });
        jobs.push_back ({ dir.getChildFile ("ketra" + ext), withMix (100.0f), "ketra" });
        jobs.push_back ({ dir.getChildFile ("output" + ext), options.parameters, "output" });
    }

    // Check every target before the first render, so nothing is half done.
    for (const auto& job : jobs)
    {
        if (! checkExtension (job.file))
            return fail (error);
        if (job.file.exists() && ! options.force)
            return fail ("'" + job.file.getFullPathName().toStdString() + "' exists; use --force to overwrite it");
    }

    const bool showProgress = ! options.quiet && input.samples.getNumSamples() > 10.0 * input.sampleRate;
    OfflineRenderer::Settings settings;
    settings.blockSize = options.blockSize;
    settings.randomBlocksSeed = options.randomBlocksSeed;

    for (const auto& job : jobs)
    {
        settings.parameters = job.parameters;
        AudioFileIO::Audio result = input;
        result.samples = OfflineRenderer::render (input.samples, input.sampleRate, settings,
                                                  progressBar (job.label, showProgress));
        if (! AudioFileIO::write (job.file, result, options.force, error))
            return fail (error);
        if (! options.quiet)
            std::cerr << "wrote " << job.file.getFullPathName() << "\n";
    }
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<std::string> args (argv + 1, argv + argc);
    const auto parsed = RenderOptions::parse (args);
    if (! parsed.options)
        return fail (parsed.error);
    if (parsed.options->help)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    return run (*parsed.options);
}
