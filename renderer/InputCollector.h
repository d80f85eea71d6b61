#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk
{
// The files a batch renders, from its command line's inputs: a file stands for itself, a folder
// for the audio files in it (and, with recursive, in its subfolders), each with its path
// relative to that folder, so the batch can keep the layout. The output folder is never
// entered, so a batch never reads its own outputs. Hidden files and folders are left out, and
// so are links to folders (a link may lead back up the tree).
class InputCollector
{
public:
    struct Input
    {
        std::string path;     // as it can be opened
        std::string relative; // where it goes under the output folder
        int64_t bytes = 0;    // size, for the time-left estimate
    };

    struct Problem
    {
        std::string path, reason;
    };

    // outputFolder: a folder never entered (it need not exist yet). The inputs come sorted by
    // path, so every run of the same command line sees them in the same order.
    static std::vector<Input> collect (const std::vector<std::string>& arguments, bool recursive,
                                       const std::string& outputFolder, std::vector<Problem>& problems);

    // True for the names of files the renderer reads (.wav, .flac, .aiff, ...; any case).
    static bool isAudioName (const std::string& name);
};
} // namespace vk
