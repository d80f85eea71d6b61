#pragma once

#include "renderer/FileIdentity.h"
#include "renderer/StreamRenderer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vk
{
// One input of a batch and the files it renders to, rendered as the single-file renderer
// renders it: the same checks of the input, the same engine settings and block pattern (so the
// same samples, whatever else runs at the time), and temporary files renamed into place
// together once all are complete.
class BatchFile
{
public:
    enum class Part
    {
        output,
        harmonic,
        ketra
    };

    struct Target
    {
        std::string path;
        Part part = Part::output;
    };

    struct Settings
    {
        std::map<std::string, float> parameters;
        int blockSize = 512;
        std::optional<unsigned> randomBlocksSeed;
        bool allowTruncated = false;
        int threads = 1; // for the channels of this one file
    };

    enum class Status
    {
        rendered,
        failed,
        stopped // by the batch's stop flag, before it was complete
    };

    struct Result
    {
        Status status = Status::failed;
        std::string error;
        std::vector<std::string> warnings;
    };

    // opened: once the input is checked, with its length in seconds; progress: the fraction done.
    struct Listener
    {
        std::function<void (double)> opened;
        StreamRenderer::Progress progress;
    };

    // relative: the input's path under the output folder. With stems, the targets are the
    // harmonic, ketra and output files in outputFolder/<relative without extension>-stems/.
    BatchFile (std::string inputPath, const std::string& relative, int64_t bytes, bool stems,
               const std::string& outputFolder);

    const std::string& getInputPath() const { return inputPath; }
    const std::string& getName() const { return name; }
    int64_t getBytes() const { return bytes; }
    const std::vector<Target>& getTargets() const { return targets; }

    // The input's identity, taken before any work; the file opened must still be it.
    const FileIdentity& getIdentity() const { return identity; }

    // Safe to call from several threads for different files.
    Result render (const Settings& settings, const std::atomic<bool>& stop, const Listener& listener) const;

private:
    std::string inputPath, name;
    int64_t bytes = 0;
    FileIdentity identity;
    std::vector<Target> targets;
};
} // namespace vk
