#pragma once

#include "renderer/AudioSink.h"
#include "renderer/AudioSource.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vk
{
// Runs a source through one engine per job, block by block, as a host would, and writes each
// job's output (and, if asked, its harmonic and ketra parts) aligned with the input: the latency
// is compensated and the tail flushed. Memory holds a chunk of each signal, never the whole
// file. Channels and jobs run in parallel; each channel has an engine of its own (the engine
// treats channels independently).
class StreamRenderer
{
public:
    struct Settings
    {
        int blockSize = 512;
        std::optional<unsigned> randomBlocksSeed; // blocks of random length 1..4096 instead
        int threads = 0;                          // 0: one per core
    };

    struct Job
    {
        std::map<std::string, float> parameters; // parameter ID -> value in its units
        std::vector<AudioSink*> sinks; // each gets the same output
        // The harmonic and ketra parts of the same run (the plug-in's extra outputs).
        std::vector<AudioSink*> harmonicSinks;
        std::vector<AudioSink*> ketraSinks;
    };

    // Called on the calling thread with the fraction done, from 0 to 1.
    using Progress = std::function<void (double)>;

    // Returns an empty string on success, else a one-line error.
    static std::string render (AudioSource& source, const std::vector<Job>& jobs, const Settings& settings,
                               const Progress& progress = {});
};
} // namespace vk
