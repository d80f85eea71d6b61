#pragma once

#include "renderer/AudioSource.h"

#include <sndfile.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vk
{
// An audio file opened with libsndfile and checked before any rendering: the container, the
// channel count, the rate, a declared length against the data present, and every sample (a
// full read, which also proves the data readable). Then it is read front to back in blocks.
class InputFile : public AudioSource
{
public:
    // allowTruncated: a file whose data ends before its declared length is rendered as far as it
    // goes, with a warning, instead of refused. Returns nullptr and a one-line error on failure.
    static std::unique_ptr<InputFile> open (const std::string& path, bool allowTruncated, std::string& error,
                                            std::string& warning);
    ~InputFile() override;

    int getNumChannels() const override { return info.channels; }
    double getSampleRate() const override { return info.samplerate; }
    int64_t getLength() const override { return length; }
    bool read (float* const* channels, int numFrames, std::string& error) override;

    int getFormat() const { return info.format; }
    dev_t getDevice() const { return device; }
    ino_t getInode() const { return inode; }

private:
    InputFile() = default;
    bool scan (bool allowTruncated, std::string& error, std::string& warning);

    std::string path;
    int fd = -1;
    SNDFILE* file = nullptr;
    SF_INFO info {};
    int64_t length = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<float> interleaved;
};
} // namespace vk
