#pragma once

#include "renderer/AudioSink.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vk
{
// A new audio file that appears under its name only when complete. It is written to a
// temporary file in the target's folder (every write checked), flushed, closed and then renamed
// over the target by commit(). Until then the target is untouched; destroying an uncommitted
// file, a failure or a signal removes the temporary file.
//
// For tests, the environment variable VK_TEST_WRITE_LIMIT=N makes every write past the N-th byte
// written by this process fail as on a full disk.
class OutputFile : public AudioSink
{
public:
    // format: a libsndfile format code. Returns nullptr and an error if the file can't be started.
    static std::unique_ptr<OutputFile> create (const std::string& targetPath, int format, int channels,
                                               int sampleRate, std::string& error);
    ~OutputFile() override;

    bool write (const float* const* channels, int numFrames, std::string& error) override;

    // Flushes and closes the temporary file; false and an error if anything failed on the way.
    bool finish (std::string& error);

    // Renames the finished temporary file over the target.
    bool commit (std::string& error);

    const std::string& getTargetPath() const { return targetPath; }

    struct Io; // the descriptor libsndfile writes through, with its error state

private:
    OutputFile() = default;
    void discard();

    std::string targetPath, tempPath;
    std::unique_ptr<Io> io;
    SNDFILE* file = nullptr;
    int channels = 0;
    int cleanupSlot = -1;
    bool finished = false;
    std::vector<float> interleaved;
};
} // namespace vk
