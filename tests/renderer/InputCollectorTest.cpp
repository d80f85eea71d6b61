// Which files a batch finds in its inputs, and where each goes under the output folder.

#include "renderer/InputCollector.h"
#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vk;

namespace
{
namespace fs = std::filesystem;

// "path -> relative" for each input found, in order.
std::vector<std::string> found (const std::vector<std::string>& arguments, bool recursive, const std::string& output,
                                const std::string& base, size_t expectedProblems = 0)
{
    std::vector<InputCollector::Problem> problems;
    std::vector<std::string> lines;
    for (const auto& in : InputCollector::collect (arguments, recursive, output, problems))
        lines.push_back (in.path.substr (base.size() + 1) + " -> " + in.relative);
    EXPECT_EQ (problems.size(), expectedProblems);
    return lines;
}
} // namespace

TEST (InputCollector, FindsAudioFilesKeepsLayoutAndSkipsTheOutputFolder)
{
    vktest::TempFolder dir;
    const auto lib = dir / "lib";
    for (const auto name : { "b.WAV", "a.flac", "notes.txt", "noext", ".hidden.wav", ".tmpdir/x.wav", "sub/c.aiff",
                             "sub/deeper/d.ogg", "out/e.wav", "sub/out/f.wav" })
    {
        fs::create_directories (fs::path (lib + "/" + name).parent_path());
        vktest::writeBytes (lib + "/" + name, "x");
    }
    fs::create_directory_symlink ("sub", lib + "/linkdir");
    fs::create_symlink ("a.flac", lib + "/linkfile.wav");
    fs::create_symlink ("gone.wav", lib + "/dangling.wav");
    const auto base = dir.path();

    EXPECT_EQ (found ({ lib }, false, lib + "/out", base),
               (std::vector<std::string> { "lib/a.flac -> a.flac", "lib/b.WAV -> b.WAV", "lib/dangling.wav -> dangling.wav",
                                           "lib/linkfile.wav -> linkfile.wav" }));
    // Subfolders keep their place; the output folder (here not yet made) is never entered, links
    // to folders are not followed, and an output folder of the same name deeper down is an
    // ordinary folder.
    EXPECT_EQ (found ({ lib + "/" }, true, lib + "/out", base),
               (std::vector<std::string> { "lib/a.flac -> a.flac", "lib/b.WAV -> b.WAV", "lib/dangling.wav -> dangling.wav",
                                           "lib/linkfile.wav -> linkfile.wav", "lib/sub/c.aiff -> sub/c.aiff",
                                           "lib/sub/deeper/d.ogg -> sub/deeper/d.ogg", "lib/sub/out/f.wav -> sub/out/f.wav" }));
    EXPECT_EQ (found ({ lib + "/sub" }, true, dir / "elsewhere", base),
               (std::vector<std::string> { "lib/sub/c.aiff -> c.aiff", "lib/sub/deeper/d.ogg -> deeper/d.ogg",
                                           "lib/sub/out/f.wav -> out/f.wav" }));
    // Reached through the output folder's other name, it is still skipped.
    fs::create_directory_symlink ("lib/sub/deeper", dir / "outlink");
    EXPECT_EQ (found ({ lib + "/sub" }, true, dir / "outlink", base),
               (std::vector<std::string> { "lib/sub/c.aiff -> c.aiff", "lib/sub/out/f.wav -> out/f.wav" }));

    // Files given by name count whatever their name; the same path twice counts once.
    EXPECT_EQ (found ({ lib + "/sub/deeper", lib + "/notes.txt", lib + "/sub/deeper/d.ogg", dir / "missing.wav" }, false,
                      dir / "out", base),
               (std::vector<std::string> { "lib/notes.txt -> notes.txt", "lib/sub/deeper/d.ogg -> d.ogg",
                                           "missing.wav -> missing.wav" }));

    // The output folder itself as an input is reported, not searched.
    EXPECT_TRUE (found ({ lib + "/out" }, true, lib + "/out", base, 1).empty());
}

TEST (InputCollector, AudioNames)
{
    for (const auto name : { "a.wav", "a.WAV", "a.rf64", "a.w64", "a.aif", "a.aiff", "a.AIFC", "a.flac", "a.ogg", "a.oga",
                             "a.opus", "x.y.wav" })
        EXPECT_TRUE (InputCollector::isAudioName (name)) << name;
    for (const auto name : { "a.mp3", "a.txt", "wav", ".wav", "a.wav.bak", "a.", "a" })
        EXPECT_FALSE (InputCollector::isAudioName (name)) << name;
}
