#include "renderer/RenderCommand.h"

#include "renderer/BufferSource.h"
#include "renderer/CreatedFolders.h"
#include "renderer/DemoSignal.h"
#include "renderer/FileIdentity.h"
#include "renderer/InputFile.h"
#include "renderer/OutputFile.h"
#include "renderer/SignalCleanup.h"
#include "renderer/SoundFormat.h"
#include "renderer/StreamRenderer.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

namespace vk
{
namespace
{
int fail (const std::string& message)
{
    std::cerr << "vorn-ketra: error: " << message << "\n";
    return 1;
}

void warn (const std::string& message)
{
    std::cerr << "vorn-ketra: warning: " << message << "\n";
}

std::string named (const std::string& path)
{
    return "'" + path + "'";
}

// A bar on stderr for renders of more than a few seconds of audio.
StreamRenderer::Progress progressBar (bool enabled)
{
    if (! enabled)
        return {};
    return [] (double done)
    {
        const int width = 40;
        const int filled = (int) (done * width + 0.5);
        std::fprintf (stderr, "\rrendering  [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (width - filled), ' ').c_str(), (int) (done * 100.0 + 0.5));
        if (done >= 1.0)
            std::fprintf (stderr, "\n");
        std::fflush (stderr);
    };
}

struct Target
{
    enum class Part
    {
        output,
        harmonic,
        ketra
    };

    std::string path;
    std::map<std::string, float> parameters;
    FileIdentity identity;
    Part part = Part::output;
};

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, std::max<size_t> (slash, 1));
}

// One run of the command, phase by phase. Each phase returns an error text, empty when the run
// goes on; the members live until the run ends, so that temporary outputs go before the
// folders made for them.
class Run
{
public:
    explicit Run (const RenderOptions& o) : options (o) {}

    // The output file and the stems folder must be usable names, and the input not a folder.
    std::string checkTargetNames()
    {
        if (! options.outputPath.empty())
            targets.push_back ({ options.outputPath, options.parameters, FileIdentity::of (options.outputPath) });
        if (! options.stemsDir.empty())
        {
            const auto dir = FileIdentity::of (options.stemsDir);
            if (dir.exists() && ! dir.isFolder())
                return "--stems " + named (options.stemsDir) + " is not a folder";
        }
        for (const auto& t : targets)
            if (t.identity.isFolder() || t.path.back() == '/')
                return named (t.path) + " is a folder; give an output file name";

        // Same-file checks come first, on what the paths resolve to, before the input is even read.
        if (! options.demo)
        {
            inputIdentity = FileIdentity::of (options.inputPath);
            if (inputIdentity.isFolder())
                return named (options.inputPath) + " is a folder, not an audio file";
        }
        return {};
    }

    // The demo signal, or the input file once no target can be the input or another target.
    std::string openSource()
    {
        if (options.demo)
        {
            demoSignal = DemoSignal::generate (44100.0);
            demoSource = std::make_unique<BufferSource> (demoSignal, 44100.0);
            source = demoSource.get();
            inputFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
            return {};
        }

        // The stems' names depend on the input's container, which only the library can tell;
        // check the stems folder's files under every name they could have.
        for (const int format : { SF_FORMAT_WAV, SF_FORMAT_AIFF, SF_FORMAT_W64, SF_FORMAT_FLAC, SF_FORMAT_OGG })
        {
            const auto saved = targets;
            inputFormat = format;
            addStems();
            if (auto error = checkIdentities(); ! error.empty())
                return error;
            targets = saved;
        }
        if (auto error = checkIdentities(); ! error.empty())
            return error;

        std::string error, warning;
        inputFile = InputFile::open (options.inputPath, options.allowTruncated, error, warning);
        if (inputFile == nullptr)
            return error;
        if (! warning.empty())
            warn (warning);
        // The file opened must be the one whose identity was checked.
        if (! inputIdentity.sameFileAs (inputFile->getDevice(), inputFile->getInode()))
            return named (options.inputPath) + " changed while being opened";
        source = inputFile.get();
        inputFormat = inputFile->getFormat();
        return {};
    }

    // The stems under their final names, checked with the rest; then every target's extension,
    // and nothing replaced without --force; then the format all outputs share.
    std::string checkTargets()
    {
        addStems();
        if (auto error = checkIdentities(); ! error.empty())
            return error;

        // The output keeps the input's container, so its name must say so.
        for (const auto& t : targets)
        {
            if (! SoundFormat::extensionMatches (t.path, inputFormat))
                return named (t.path) + " must be a " + SoundFormat::extensionsText (inputFormat) + " file, like the input";
            if (t.identity.exists() && ! options.force)
                return named (t.path) + " exists; use --force to overwrite it";
        }

        std::string note;
        outputFormat = SoundFormat::outputFormatFor (inputFormat, source->getNumChannels(), (int) source->getSampleRate(), note);
        if (outputFormat == 0)
            return note;
        if (! note.empty())
            warn (note);
        return {};
    }

    // From here on files are written, all of them as temporary files until every one is done.
    // Outputs with the same settings share one engine, and the stems are its parts.
    std::string createOutputs()
    {
        std::string error;
        for (const auto& t : targets)
        {
            if (! folders.make (folderOf (t.path), error))
                return error;
            auto out = OutputFile::create (t.path, outputFormat, source->getNumChannels(), (int) source->getSampleRate(), error);
            if (out == nullptr)
                return error;
            auto same = std::find_if (jobs.begin(), jobs.end(), [&] (const auto& j) { return j.parameters == t.parameters; });
            if (same == jobs.end())
            {
                jobs.push_back ({ t.parameters, {}, {}, {} });
                same = jobs.end() - 1;
            }
            auto& sinks = t.part == Target::Part::harmonic ? same->harmonicSinks
                          : t.part == Target::Part::ketra  ? same->ketraSinks
                                                           : same->sinks;
            sinks.push_back (out.get());
            outputs.push_back (std::move (out));
        }
        return {};
    }

    std::string render()
    {
        StreamRenderer::Settings settings;
        settings.blockSize = options.blockSize;
        settings.randomBlocksSeed = options.randomBlocksSeed;
        const bool showProgress = ! options.quiet && (double) source->getLength() > 10.0 * source->getSampleRate();
        auto error = StreamRenderer::render (*source, jobs, settings, progressBar (showProgress));
        if (! error.empty())
            return error;
        for (auto& out : outputs)
            if (! out->finish (error))
                return error;
        return {};
    }

    // All or nothing: a signal from now on no longer stops the renames (until the run ends,
    // after its error is reported), and once they are all made the process exits with success
    // whatever arrives, so its status matches the files.
    std::string commit()
    {
        deferral.emplace();
        std::string error;
        for (auto& out : outputs)
            if (! out->commit (error))
                return error;
        folders.keep();
        deferral->keepUntilExit();
        return {};
    }

    void reportWritten() const
    {
        if (! options.quiet)
            for (const auto& out : outputs)
                std::cerr << "wrote " << out->getTargetPath() << "\n";
    }

private:
    // Stems go into the folder with the input's container. They come from one run with the
    // plug-in's "Harmonic" and "Ketra" outputs on: the dry band below "Wet Freq" goes with the
    // ketra stem, so harmonic + ketra is the output at mix 0.
    void addStems()
    {
        const auto& stemsDir = options.stemsDir;
        if (stemsDir.empty())
            return;
        const auto ext = SoundFormat::preferredExtension (inputFormat);
        const std::string dir = stemsDir.back() == '/' ? stemsDir : stemsDir + "/";
        for (const auto& [name, part] : { std::pair { "harmonic", Target::Part::harmonic }, std::pair { "ketra", Target::Part::ketra },
                                          std::pair { "output", Target::Part::output } })
        {
            const auto path = dir + name + ext;
            targets.push_back ({ path, options.parameters, FileIdentity::of (path), part });
        }
    }

    // No target may be the input or another target.
    std::string checkIdentities() const
    {
        for (size_t i = 0; i < targets.size(); ++i)
        {
            if (! options.demo && targets[i].identity == inputIdentity)
                return named (targets[i].path) + " is the input file; choose another output";
            for (size_t j = 0; j < i; ++j)
                if (targets[i].identity == targets[j].identity)
                    return named (targets[j].path) + " and " + named (targets[i].path) + " are the same file";
        }
        return {};
    }

    const RenderOptions& options;
    // The targets, in the order they are checked and reported.
    std::vector<Target> targets;
    FileIdentity inputIdentity;
    std::unique_ptr<InputFile> inputFile;
    juce::AudioBuffer<float> demoSignal;
    std::unique_ptr<BufferSource> demoSource;
    AudioSource* source = nullptr;
    int inputFormat = 0;
    int outputFormat = 0;
    CreatedFolders folders;
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<StreamRenderer::Job> jobs;
    std::optional<SignalCleanup::Deferral> deferral; // last, so it ends first
};
} // namespace

int RenderCommand::run (const RenderOptions& options)
{
    SignalCleanup::install();
    Run run (options);
    for (auto phase : { &Run::checkTargetNames, &Run::openSource, &Run::checkTargets, &Run::createOutputs,
                        &Run::render, &Run::commit })
        if (auto error = (run.*phase)(); ! error.empty())
            return fail (error);
    run.reportWritten();
    return 0;
}
} // namespace vk
