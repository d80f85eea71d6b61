#include "renderer/CreatedFolders.h"

#include "renderer/SignalCleanup.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vk
{
CreatedFolders::~CreatedFolders()
{
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    {
        if (! kept)
            rmdir (it->first.c_str());
        SignalCleanup::forget (it->second);
    }
}

bool CreatedFolders::make (const std::string& path, std::string& error)
{
    struct stat st {};
    if (path.empty() || stat (path.c_str(), &st) == 0)
        return true;
    const auto slash = path.find_last_of ('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash != std::string::npos && slash > 0 && ! make (path.substr (0, slash), error))
        return false;
    // A signal between creating the folder and noting it would leave it behind: it waits.
    SignalCleanup::Deferral deferral;
    if (mkdir (path.c_str(), 0777) != 0 && errno != EEXIST)
    {
        error = "cannot create the folder '" + path + "': " + std::strerror (errno);
        return false;
    }
    folders.emplace_back (path, SignalCleanup::remember (path, true));
    return true;
}
} // namespace vk
