#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vk
{
// Folders made for the outputs (and their missing parents). Unless keep() is called they are
// removed again, if still empty, when this goes out of scope or a signal ends the process.
class CreatedFolders
{
public:
    CreatedFolders() = default;
    CreatedFolders (const CreatedFolders&) = delete;
    CreatedFolders& operator= (const CreatedFolders&) = delete;
    ~CreatedFolders();

    // Creates path and any missing parents; false and a one-line error on failure.
    bool make (const std::string& path, std::string& error);

    void keep() { kept = true; }

private:
    std::vector<std::pair<std::string, int>> folders; // path, signal cleanup slot
    bool kept = false;
};
} // namespace vk
