#include "gui/ManualFile.h"

#include "BinaryData.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vk
{
ManualFile::ManualFile (juce::File folderIn)
    : folder (std::move (folderIn))
{
}

namespace
{
// Only a folder of our own goes: one someone else made under the name (see
// makePrivateFolder) stays.
void removeOwnFolder (const juce::File& folder)
{
    struct stat info {};
    if (lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
        && info.st_uid == getuid())
        folder.deleteRecursively();
}
} // namespace

ManualFile::~ManualFile()
{
    removeOwnFolder (folder);
}

bool ManualFile::makePrivateFolder() const
{
    const auto path = folder.getFullPathName();

    if (mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    // The name is predictable, so in a shared temporary folder it might already be taken:
    // only a real folder of our own, closed to others, is used.
    struct stat info {};
    return lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & 077) == 0;
}

bool ManualFile::holdsTheManual (const juce::File& file) const
{
    if (file.getSize() != (juce::int64) BinaryData::Vorn_manual_pdfSize)
        return false;

    juce::MemoryBlock content;
    return file.loadFileAsData (content)
           && content.matches (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);
}

juce::File ManualFile::write()
{
    const auto file = getFile();

    if (! makePrivateFolder())
        return {};

    if (holdsTheManual (file))
        return file;

    // Written beside it and renamed over it: a viewer that has the old file open keeps it, and
    // a failed write leaves no partial manual behind.
    juce::TemporaryFile temp (file);
    bool written = false;

    if (auto out = temp.getFile().createOutputStream())
    {
        written = out->write (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);
        out->flush();
        written = written && out->getStatus().wasOk();
    }

    if (! written || ! temp.overwriteTargetFileWithTemporary())
        return {};

    return file;
}

ManualFile& ManualFile::forThisProcess()
{
    // Destroyed, with its folder, when the module is unloaded or the process ends.
    static ManualFile instance ([]
    {
        const auto tempRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
        removeFoldersOfEndedProcesses (tempRoot);
        return tempRoot.getChildFile (folderPrefix + juce::String ((int) getpid()));
    }());

    return instance;
}

void ManualFile::removeFoldersOfEndedProcesses (const juce::File& tempRoot)
{
    for (const auto& entry : juce::RangedDirectoryIterator (tempRoot, false, folderPrefix + juce::String ("*"),
                                                            juce::File::findDirectories))
    {
        const auto suffix = entry.getFile().getFileName().substring ((int) std::strlen (folderPrefix));

        if (suffix.isEmpty() || ! suffix.containsOnly ("0123456789"))
            continue;

        const auto pid = (pid_t) suffix.getLargeIntValue();

        if (pid > 0 && pid != getpid() && kill (pid, 0) != 0 && errno == ESRCH)
            removeOwnFolder (entry.getFile());
    }
}
} // namespace vk
