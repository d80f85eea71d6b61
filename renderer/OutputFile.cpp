#include "renderer/OutputFile.h"

#include "renderer/SignalCleanup.h"
#include "renderer/SoundFormat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vk
{
namespace
{
// Bytes this process may still write before writes fail as on a full disk (tests only).
std::atomic<int64_t>& writeBudget()
{
    static std::atomic<int64_t> budget = []
    {
        const char* limit = std::getenv ("VK_TEST_WRITE_LIMIT");
        return limit != nullptr ? (int64_t) std::strtoll (limit, nullptr, 10) : INT64_MAX;
    }();
    return budget;
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}
} // namespace

struct OutputFile::Io
{
    int fd = -1;
    int error = 0; // the first errno of a failed write, seek or read

    static Io& of (void* user) { return *static_cast<Io*> (user); }

    static sf_count_t length (void* user)
    {
        struct stat st {};
        return fstat (of (user).fd, &st) == 0 ? (sf_count_t) st.st_size : -1;
    }

    static sf_count_t seek (sf_count_t offset, int whence, void* user)
    {
        const auto r = lseek (of (user).fd, (off_t) offset, whence);
        if (r < 0 && of (user).error == 0)
            of (user).error = errno;
        return (sf_count_t) r;
    }

    static sf_count_t read (void* ptr, sf_count_t count, void* user)
    {
        const auto r = ::read (of (user).fd, ptr, (size_t) count);
        return r < 0 ? 0 : (sf_count_t) r;
    }

    static sf_count_t write (const void* ptr, sf_count_t count, void* user)
    {
        auto& io = of (user);
        const char* bytes = static_cast<const char*> (ptr);
        sf_count_t done = 0;
        while (done < count)
        {
            const int64_t allowed = std::min<int64_t> (count - done, std::max<int64_t> (0, writeBudget().load()));
            if (allowed == 0)
            {
                errno = ENOSPC;
                break;
            }
            const auto r = ::write (io.fd, bytes + done, (size_t) allowed);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            done += r;
            writeBudget() -= r;
        }
        if (done < count && io.error == 0)
            io.error = errno != 0 ? errno : EIO;
        return done;
    }

    static sf_count_t tell (void* user)
    {
        return (sf_count_t) lseek (of (user).fd, 0, SEEK_CUR);
    }
};

std::unique_ptr<OutputFile> OutputFile::create (const std::string& targetPath, int format, int channels,
                                                int sampleRate, std::string& error)
{
    std::unique_ptr<OutputFile> out (new OutputFile());
    out->targetPath = targetPath;
    out->channels = channels;
    out->io = std::make_unique<Io>();

    // A short name, so a target name of any legal length still leaves room for it.
    std::string pattern = folderOf (targetPath) + "/.vk-XXXXXX";
    {
        // A signal between creating the file and noting it would leave it behind: it waits.
        SignalCleanup::Deferral deferral;
        out->io->fd = mkstemp (pattern.data());
        if (out->io->fd >= 0)
        {
            out->tempPath = pattern;
            out->cleanupSlot = SignalCleanup::remember (out->tempPath, false);
        }
    }
    if (out->io->fd < 0)
    {
        error = "cannot write in the folder of '" + targetPath + "': " + std::strerror (errno);
        return nullptr;
    }
    // mkstemp creates the file private; the result should have the usual permissions.
    const mode_t mask = umask (0);
    umask (mask);
    fchmod (out->io->fd, 0666 & ~mask);

    SF_VIRTUAL_IO vio { Io::length, Io::seek, Io::read, Io::write, Io::tell };
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    out->file = sf_open_virtual (&vio, SFM_WRITE, &info, out->io.get());
    if (out->file == nullptr)
    {
        error = "cannot write '" + targetPath + "': " + sf_strerror (nullptr);
        return nullptr;
    }
    // Integer files clip at full scale instead of wrapping around; float files keep every value.
    if (! SoundFormat::isFloat (format))
        sf_command (out->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return out;
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (file != nullptr)
        sf_close (file);
    file = nullptr;
    if (io != nullptr && io->fd >= 0)
        close (io->fd);
    if (io != nullptr)
        io->fd = -1;
    if (! tempPath.empty())
        unlink (tempPath.c_str());
    tempPath.clear();
    SignalCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
}

bool OutputFile::write (const float* const* data, int numFrames, std::string& error)
{
    interleaved.resize ((size_t) numFrames * (size_t) channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numFrames; ++i)
            interleaved[(size_t) i * (size_t) channels + (size_t) c] = data[c][i];
    const auto written = sf_writef_float (file, interleaved.data(), numFrames);
    if (written != numFrames || io->error != 0)
    {
        error = "cannot write '" + targetPath + "': "
                + (io->error != 0 ? std::strerror (io->error) : std::string (sf_strerror (file)));
        return false;
    }
    return true;
}

bool OutputFile::finish (std::string& error)
{
    // Closing writes the final header (and, for FLAC and Ogg, the last frames).
    const int closeError = sf_close (file);
    file = nullptr;
    const bool synced = io->error == 0 && fsync (io->fd) == 0;
    if (! synced && io->error == 0)
        io->error = errno;
    const bool closed = close (io->fd) == 0;
    if (! closed && io->error == 0)
        io->error = errno;
    io->fd = -1;
    if (closeError != 0 || io->error != 0)
    {
        error = "cannot write '" + targetPath + "': "
                + (io->error != 0 ? std::strerror (io->error) : std::string (sf_error_number (closeError)));
        discard();
        return false;
    }
    finished = true;
    return true;
}

bool OutputFile::commit (std::string& error)
{
    if (! finished || std::rename (tempPath.c_str(), targetPath.c_str()) != 0)
    {
        error = "cannot move the result into '" + targetPath + "': " + std::strerror (errno);
        return false;
    }
    tempPath.clear();
    SignalCleanup::forget (cleanupSlot);
    cleanupSlot = -1;
    return true;
}
} // namespace vk
