#include "renderer/InputFile.h"

#include "renderer/SoundFormat.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vk
{
namespace
{
constexpr int scanFrames = 8192;

// Float data beyond ±1000 (+60 dBFS) or not finite is no recording: most likely integer data
// under a float tag.
constexpr float maxPlausibleFloat = 1000.0f;

// libsndfile accepts a data chunk that claims more than the file holds, shortens it to what is
// there and says so only in its log ("data : 80000000 (should be 2000)"; for AIFF also "Frame
// count read from 'COMM' chunk (N) not equal to frame count").
bool logShowsTruncation (SNDFILE* file, int64_t framesPresent)
{
    const std::string commCount = "Frame count read from 'COMM' chunk (";
    std::vector<char> log (65536, '\0');
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
    std::istringstream lines (log.data());
    for (std::string line; std::getline (lines, line);)
    {
        const auto start = line.find_first_not_of (" *");
        if (start == std::string::npos)
            continue;
        line = line.substr (start);
        const bool dataChunk = line.rfind ("data ", 0) == 0 || line.rfind ("SSND ", 0) == 0;
        if ((dataChunk && line.find ("(should be") != std::string::npos) || line.find ("truncated") != std::string::npos)
            return true;
        if (const auto at = line.find (commCount); at != std::string::npos
            && std::strtoll (line.c_str() + at + commCount.size(), nullptr, 10) > framesPresent)
            return true;
    }
    return false;
}
} // namespace

std::unique_ptr<InputFile> InputFile::open (const std::string& path, bool allowTruncated, std::string& error,
                                            std::string& warning)
{
    std::unique_ptr<InputFile> in (new InputFile());
    in->path = path;
    const std::string quoted = "'" + path + "'";

    in->fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in->fd < 0 || fstat (in->fd, &st) != 0)
    {
        error = "cannot open " + quoted + ": " + std::strerror (errno);
        return nullptr;
    }
    if (! S_ISREG (st.st_mode))
    {
        error = quoted + " is not a regular file";
        return nullptr;
    }
    in->device = st.st_dev;
    in->inode = st.st_ino;

    in->file = sf_open_fd (in->fd, SFM_READ, &in->info, SF_FALSE);
    if (in->file == nullptr)
    {
        error = "cannot read " + quoted + ": " + sf_strerror (nullptr);
        return nullptr;
    }
    const auto& info = in->info;
    if (! SoundFormat::isSupportedContainer (info.format))
    {
        error = "cannot read " + quoted + ": " + SoundFormat::describe (info.format)
                + " is not WAV, RF64, W64, AIFF, FLAC or Ogg";
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2)
    {
        error = quoted + " has " + std::to_string (info.channels) + " channels; only mono and stereo are supported";
        return nullptr;
    }
    if (info.samplerate < 8000 || info.samplerate > 384000)
    {
        error = quoted + " has a sample rate of " + std::to_string (info.samplerate)
                + " Hz; 8000 to 384000 Hz are supported";
        return nullptr;
    }
    if (! in->scan (allowTruncated, error, warning))
        return nullptr;
    if (in->length == 0)
    {
        error = quoted + " holds no audio";
        return nullptr;
    }
    return in;
}

InputFile::~InputFile()
{
    if (file != nullptr)
        sf_close (file);
    if (fd >= 0)
        close (fd);
}

bool InputFile::scan (bool allowTruncated, std::string& error, std::string& warning)
{
    const std::string quoted = "'" + path + "'";
    const bool checkValues = SoundFormat::isFloat (info.format);
    interleaved.resize ((size_t) scanFrames * (size_t) info.channels);

    int64_t present = 0;
    for (;;)
    {
        const auto n = sf_readf_float (file, interleaved.data(), scanFrames);
        if (n <= 0)
            break;
        if (checkValues)
            for (size_t i = 0; i < (size_t) n * (size_t) info.channels; ++i)
                if (! (std::abs (interleaved[i]) <= maxPlausibleFloat))
                {
                    error = quoted + " holds float samples that are no audio (infinite, NaN or beyond +60 dBFS)"
                                     "; is it integer data with a float tag?";
                    return false;
                }
        present += n;
        if (present > info.frames)
            break;
    }
    if (sf_error (file) != SF_ERR_NO_ERROR)
    {
        error = "cannot read the samples of " + quoted + ": " + sf_strerror (file);
        return false;
    }

    const bool truncated = present < info.frames || logShowsTruncation (file, present);
    length = std::min<int64_t> (present, info.frames);
    if (truncated)
    {
        const std::string what = quoted + " ends before its declared length";
        if (! allowTruncated)
        {
            error = what + " (damaged or unfinished); --allow-truncated renders the "
                    + std::to_string (length) + " frames present";
            return false;
        }
        warning = what + "; rendering the " + std::to_string (length) + " frames present";
    }
    if (sf_seek (file, 0, SEEK_SET) != 0)
    {
        error = "cannot read " + quoted + " a second time: " + sf_strerror (file);
        return false;
    }
    return true;
}

bool InputFile::read (float* const* channels, int numFrames, std::string& error)
{
    interleaved.resize ((size_t) numFrames * (size_t) info.channels);
    const auto n = sf_readf_float (file, interleaved.data(), numFrames);
    if (n != numFrames)
    {
        error = "cannot read the samples of '" + path + "': it changed while rendering";
        return false;
    }
    for (int c = 0; c < info.channels; ++c)
        for (int i = 0; i < numFrames; ++i)
            channels[c][i] = interleaved[(size_t) i * (size_t) info.channels + (size_t) c];
    return true;
}
} // namespace vk
