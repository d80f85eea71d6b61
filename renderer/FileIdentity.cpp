#include "renderer/FileIdentity.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace vk
{
FileIdentity FileIdentity::of (const std::string& path)
{
    FileIdentity id;
    struct stat st {};
    // stat follows symlinks; a dangling link is replaced by the rename, so the link itself counts.
    if (stat (path.c_str(), &st) == 0 || lstat (path.c_str(), &st) == 0)
    {
        id.existing = true;
        id.folder = S_ISDIR (st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    const auto slash = path.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr (0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    char real[PATH_MAX];
    id.futurePath = (realpath (folder.c_str(), real) != nullptr ? std::string (real) : folder) + "/" + name;
    return id;
}

bool FileIdentity::operator== (const FileIdentity& other) const
{
    if (existing != other.existing)
        return false;
    return existing ? dev == other.dev && ino == other.ino : futurePath == other.futurePath;
}

std::string FileIdentity::key() const
{
    return existing ? std::to_string (dev) + ":" + std::to_string (ino) : "/" + futurePath;
}
} // namespace vk
