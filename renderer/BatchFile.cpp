#include "renderer/BatchFile.h"

#include "renderer/InputFile.h"
#include "renderer/OutputFile.h"
#include "renderer/SignalCleanup.h"
#include "renderer/SoundFormat.h"
#include "renderer/StoppableSource.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace vk
{
namespace
{
// The extension stems get for an input of this name: the one new files of the container that
// the name implies get, as in a single-file render with stems.
std::string stemsExtensionFor (const std::string& name)
{
    const auto dot = name.find_last_of ('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr (dot);
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (ext == ".rf64")
        return ".wav";
    if (ext == ".aif" || ext == ".aifc")
        return ".aiff";
    if (ext == ".oga" || ext == ".opus")
        return ".ogg";
    return ext;
}

std::string withoutExtension (const std::string& path)
{
    const auto dot = path.find_last_of ('.');
    const auto slash = path.find_last_of ('/');
    const bool hasExtension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return hasExtension ? path.substr (0, dot) : path;
}
} // namespace

BatchFile::BatchFile (std::string path, const std::string& relative, int64_t size, bool stems,
                      const std::string& outputFolder)
    : inputPath (std::move (path)), name (relative), bytes (size), identity (FileIdentity::of (inputPath))
{
    const std::string folder = outputFolder.back() == '/' ? outputFolder : outputFolder + "/";
    if (! stems)
    {
        targets.push_back ({ folder + relative, Part::output });
        return;
    }
    const auto stemsFolder = folder + withoutExtension (relative) + "-stems/";
    const auto ext = stemsExtensionFor (relative);
    targets.push_back ({ stemsFolder + "harmonic" + ext, Part::harmonic });
    targets.push_back ({ stemsFolder + "ketra" + ext, Part::ketra });
    targets.push_back ({ stemsFolder + "output" + ext, Part::output });
}

BatchFile::Result BatchFile::render (const Settings& settings, const std::atomic<bool>& stop,
                                     const Listener& listener) const
{
    Result result;
    auto fail = [&] (const std::string& error)
    {
        result.status = Status::failed;
        result.error = error;
        return result;
    };
    const std::string quoted = "'" + inputPath + "'";

    std::string error, warning;
    auto input = InputFile::open (inputPath, settings.allowTruncated, error, warning);
    if (input == nullptr)
        return fail (error);
    if (! warning.empty())
        result.warnings.push_back (warning);
    if (! identity.sameFileAs (input->getDevice(), input->getInode()))
        return fail (quoted + " changed while being opened");

    // The outputs keep the input's name and container, so the name must say the container.
    const int inputFormat = input->getFormat();
    if (! SoundFormat::extensionMatches (inputPath, inputFormat))
        return fail (quoted + " holds " + SoundFormat::describe (inputFormat) + "; its name must end in "
                     + SoundFormat::extensionsText (inputFormat) + " for a batch, whose outputs keep it");

    const int channels = input->getNumChannels();
    const int rate = (int) input->getSampleRate();
    std::string note;
    const int outputFormat = SoundFormat::outputFormatFor (inputFormat, channels, rate, note);
    if (outputFormat == 0)
        return fail (note);
    if (! note.empty())
        result.warnings.push_back (note);
    if (listener.opened)
        listener.opened ((double) input->getLength() / input->getSampleRate());

    // One engine for all targets: the stems are the parts of the output's run.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    StreamRenderer::Job job { settings.parameters, {}, {}, {} };
    for (const auto& t : targets)
    {
        auto out = OutputFile::create (t.path, outputFormat, channels, rate, error);
        if (out == nullptr)
            return fail (error);
        auto& sinks = t.part == Part::harmonic ? job.harmonicSinks : t.part == Part::ketra ? job.ketraSinks : job.sinks;
        sinks.push_back (out.get());
        outputs.push_back (std::move (out));
    }

    StreamRenderer::Settings streamSettings;
    streamSettings.blockSize = settings.blockSize;
    streamSettings.randomBlocksSeed = settings.randomBlocksSeed;
    streamSettings.threads = settings.threads;
    StoppableSource source (*input, stop);
    error = StreamRenderer::render (source, { job }, streamSettings, listener.progress);
    if (! error.empty())
    {
        if (error == StoppableSource::stoppedError)
            result.status = Status::stopped;
        else
            result.error = error;
        return result;
    }
    for (auto& out : outputs)
        if (! out->finish (error))
            return fail (error);

    // A signal now waits for the renames of this file, then ends the batch.
    SignalCleanup::Deferral deferral;
    for (auto& out : outputs)
        if (! out->commit (error))
            return fail (error);
    result.status = Status::rendered;
    return result;
}
} // namespace vk
