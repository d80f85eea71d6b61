#pragma once

#include <string>
#include <sys/types.h>

namespace vk
{
// What a path names once every symlink, "..", /proc/self/cwd and hard link is seen through:
// the device and inode of an existing file, or, for a file still to be created, its name in
// the real folder it would be created in. Two paths with equal identities are the same file.
class FileIdentity
{
public:
    static FileIdentity of (const std::string& path);

    bool exists() const { return existing; }
    bool isFolder() const { return folder; }
    bool sameFileAs (dev_t device, ino_t inode) const { return existing && dev == device && ino == inode; }
    bool operator== (const FileIdentity& other) const;

    // A text equal for two identities exactly when they are equal, for sets and maps.
    std::string key() const;

private:
    bool existing = false, folder = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string futurePath; // for a file still to be created
};
} // namespace vk
