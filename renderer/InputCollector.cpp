#include "renderer/InputCollector.h"

#include "renderer/FileIdentity.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vk
{
namespace
{
std::string lowerExtension (const std::string& name)
{
    const auto dot = name.find_last_of ('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string ext = name.substr (dot);
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return ext;
}

std::string nameOf (const std::string& path)
{
    auto end = path.find_last_not_of ('/');
    if (end == std::string::npos)
        return path;
    const auto slash = path.find_last_of ('/', end);
    return path.substr (slash == std::string::npos ? 0 : slash + 1, end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

struct Walk
{
    bool recursive;
    FileIdentity skip;
    std::vector<InputCollector::Input>& found;
    std::vector<InputCollector::Problem>& problems;

    void folder (const std::string& path, const std::string& relative)
    {
        DIR* dir = opendir (path.c_str());
        if (dir == nullptr)
        {
            problems.push_back ({ path, std::string ("cannot read the folder: ") + std::strerror (errno) });
            return;
        }
        std::vector<std::string> names;
        errno = 0;
        while (const auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                names.emplace_back (entry->d_name);
        const int readError = errno;
        closedir (dir);
        if (readError != 0)
            problems.push_back ({ path, std::string ("cannot read the folder: ") + std::strerror (readError) });

        std::sort (names.begin(), names.end());
        const std::string prefix = path.back() == '/' ? path : path + "/";
        for (const auto& name : names)
        {
            const auto child = prefix + name;
            struct stat st {};
            if (lstat (child.c_str(), &st) != 0)
                continue;
            if (S_ISDIR (st.st_mode))
            {
                if (recursive && ! (FileIdentity::of (child) == skip))
                    folder (child, relative + name + "/");
            }
            else if (InputCollector::isAudioName (name))
            {
                // A link to a file counts as that file; a dangling one is reported when opened.
                struct stat target {};
                if (stat (child.c_str(), &target) == 0 && S_ISDIR (target.st_mode))
                    continue;
                found.push_back ({ child, relative + name, S_ISREG (target.st_mode) ? (int64_t) target.st_size : 0 });
            }
        }
    }
};
} // namespace

bool InputCollector::isAudioName (const std::string& name)
{
    static const char* const extensions[] { ".wav", ".rf64", ".w64", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".opus" };
    const auto ext = lowerExtension (name);
    return std::any_of (std::begin (extensions), std::end (extensions), [&] (const char* e) { return ext == e; });
}

std::vector<InputCollector::Input> InputCollector::collect (const std::vector<std::string>& arguments, bool recursive,
                                                            const std::string& outputFolder, std::vector<Problem>& problems)
{
    std::vector<Input> found;
    Walk walk { recursive, FileIdentity::of (outputFolder), found, problems };
    for (const auto& argument : arguments)
    {
        struct stat st {};
        if (stat (argument.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
        {
            if (FileIdentity::of (argument) == walk.skip)
                problems.push_back ({ argument, "is the output folder; a batch never reads its own outputs" });
            else
                walk.folder (argument, {});
        }
        else
        {
            // A file given by name renders whatever its name, or fails with its reason.
            found.push_back ({ argument, nameOf (argument), S_ISREG (st.st_mode) ? (int64_t) st.st_size : 0 });
        }
    }
    std::stable_sort (found.begin(), found.end(), [] (const Input& a, const Input& b) { return a.path < b.path; });
    found.erase (std::unique (found.begin(), found.end(), [] (const Input& a, const Input& b)
                              { return a.path == b.path && a.relative == b.relative; }),
                 found.end());
    return found;
}
} // namespace vk
