// The renderer never touches its input and never leaves half an output: same-file tricks, a
// full disk at any byte, and signals at any moment.

#include "renderer/AudioFileIO.h"
#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/mount.h>
#include <unistd.h>

using namespace vk;

namespace
{
namespace fs = std::filesystem;
using vktest::runRenderer;

vktest::RunOptions inFolder (const std::string& path, const std::string& env = {})
{
    vktest::RunOptions options;
    options.workingDir = path;
    if (! env.empty())
        options.env.push_back (env);
    return options;
}

void writeNoise (const std::string& path, double seconds, int channels = 2)
{
    AudioFileIO::Audio a;
    a.sampleRate = 48000.0;
    a.bitsPerSample = 24;
    a.formatName = "WAV file";
    a.samples.setSize (channels, (int) (seconds * a.sampleRate));
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < a.samples.getNumSamples(); ++i)
            a.samples.setSample (c, i, u (rng));
    std::string error;
    ASSERT_TRUE (AudioFileIO::write (juce::File (path), a, true, error)) << error;
}

// The targets of a render with an output and stems, each holding "old <name>".
struct OldOutputs
{
    std::map<std::string, std::string> contents;

    explicit OldOutputs (const vktest::TempFolder& dir)
    {
        fs::create_directories (dir / "stems");
        for (const auto name : { "out.wav", "stems/harmonic.wav", "stems/ketra.wav", "stems/output.wav" })
        {
            contents[dir / name] = std::string ("old ") + name;
            vktest::writeBytes (dir / name, contents[dir / name]);
        }
    }

    bool intact() const
    {
        for (const auto& [path, text] : contents)
            if (vktest::readBytes (path) != text)
                return false;
        return true;
    }

    bool allReplaced() const
    {
        for (const auto& [path, text] : contents)
            if (vktest::readBytes (path) == text)
                return false;
        return true;
    }
};
} // namespace

TEST (RendererSafety, SameFileIsRefusedBeforeAnyWrite)
{
    vktest::TempFolder dir;
    writeNoise (dir / "in.wav", 0.2);
    fs::create_directories (dir / "stems");
    writeNoise (dir / "stems/harmonic.wav", 0.2);
    fs::create_directory_symlink (".", dir / "here");
    fs::create_hard_link (dir / "in.wav", dir / "hard.wav");
    fs::create_symlink (dir / "in.wav", dir / "link.wav");
    const auto original = vktest::readBytes (dir / "in.wav");
    const auto originalStem = vktest::readBytes (dir / "stems/harmonic.wav");

    struct Case
    {
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { { "in.wav", "/proc/self/cwd/in.wav" } },
        { { "in.wav", "here/in.wav" } },
        { { "here/in.wav", "./in.wav" } },
        { { "in.wav", "hard.wav" } },
        { { "in.wav", "link.wav" } },
        { { "in.wav", "stems/../in.wav" } },
        { { "stems/harmonic.wav", "--stems", "stems" } },
        { { "stems/harmonic.wav", "--stems", "here/stems/" } },
        { { "/proc/self/cwd/stems/harmonic.wav", "out.wav", "--stems", "stems" } },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.begin(), "--force");
        const auto r = runRenderer (args, inFolder (dir.path()));
        EXPECT_NE (r.exitCode, 0) << args[1] << " " << args[2];
        EXPECT_TRUE (vktest::isOneLineError (r.output)) << r.output;
        EXPECT_NE (r.output.find ("is the input file"), std::string::npos) << r.output;
    }
    EXPECT_EQ (vktest::readBytes (dir / "in.wav"), original);
    EXPECT_EQ (vktest::readBytes (dir / "stems/harmonic.wav"), originalStem);
    EXPECT_FALSE (fs::exists (dir / "out.wav"));
    EXPECT_FALSE (fs::exists (dir / "stems/ketra.wav"));
    EXPECT_TRUE (dir.leftoverTemporaries().empty());
}

// Every write past the N-th byte fails as on a full disk; whatever N, the old files stay as
// they were and nothing temporary is left. The last cases fail within the last bytes of the
// samples and in the headers rewritten when the files are closed.
TEST (RendererSafety, FullDiskAtAnyByteKeepsOldFiles)
{
    vktest::TempFolder dir;
    writeNoise (dir / "in.wav", 0.5);
    const std::vector<std::string> args { "--force", "--quiet", "in.wav", "out.wav", "--stems", "stems" };

    // The bytes a complete render writes.
    int64_t total = 0;
    {
        vktest::TempFolder probe;
        fs::copy_file (dir / "in.wav", probe / "in.wav");
        ASSERT_EQ (runRenderer (args, inFolder (probe.path())).exitCode, 0);
        for (const auto name : { "out.wav", "stems/harmonic.wav", "stems/ketra.wav", "stems/output.wav" })
            total += (int64_t) fs::file_size (probe / name);
    }

    for (const int64_t limit : { (int64_t) 0, (int64_t) 1, (int64_t) 43, (int64_t) 44, (int64_t) 5000, total / 2,
                                 total - 4096, total - 100, total - 1, total + 1 })
    {
        OldOutputs old (dir);
        const auto options = inFolder (dir.path(), "VK_TEST_WRITE_LIMIT=" + std::to_string (limit));
        const auto r = runRenderer (args, options);
        EXPECT_NE (r.exitCode, 0) << "limit " << limit;
        EXPECT_TRUE (vktest::isOneLineError (r.output)) << r.output;
        EXPECT_NE (r.output.find ("No space left"), std::string::npos) << r.output;
        EXPECT_TRUE (old.intact()) << "limit " << limit;
        EXPECT_TRUE (dir.leftoverTemporaries().empty()) << "limit " << limit;
    }

    // Folders made for a failed render are gone again.
    const auto fresh = runRenderer ({ "in.wav", "fresh/deeper/out.wav" }, inFolder (dir.path(), "VK_TEST_WRITE_LIMIT=100"));
    EXPECT_NE (fresh.exitCode, 0);
    EXPECT_FALSE (fs::exists (dir / "fresh"));

    // Room for the samples and the headers, written twice.
    OldOutputs old (dir);
    const auto r = runRenderer (args, inFolder (dir.path(), "VK_TEST_WRITE_LIMIT=" + std::to_string (total + 4096)));
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (old.allReplaced());
}

// The same on a real full file system, where the test may mount one (as root).
TEST (RendererSafety, FullTmpfsKeepsOldFile)
{
    vktest::TempFolder dir;
    writeNoise (dir / "in.wav", 2.0);
    fs::create_directories (dir / "small");
    if (mount ("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    vktest::writeBytes (dir / "small/out.wav", "old");
    const auto r = runRenderer ({ "--force", dir / "in.wav", dir / "small/out.wav" });
    const auto kept = vktest::readBytes (dir / "small/out.wav");
    const auto leftovers = dir.leftoverTemporaries();
    umount ((dir / "small").c_str());
    EXPECT_NE (r.exitCode, 0);
    EXPECT_TRUE (vktest::isOneLineError (r.output)) << r.output;
    EXPECT_EQ (kept, "old");
    EXPECT_TRUE (leftovers.empty());
}

// Ctrl-C or SIGTERM at any moment: either the render finished (every output new) or every old
// file is as it was; no temporary file is left either way.
TEST (RendererSafety, SignalsLeaveOldFilesAndNoTemporaries)
{
    vktest::TempFolder dir;
    // Long enough that the earlier signals land while the render still runs.
    writeNoise (dir / "in.wav", 40.0);
    const std::vector<std::string> args { "--force", "--quiet", "in.wav", "out.wav", "--stems", "stems" };
    int interrupted = 0;
    for (const int ms : { 5, 60, 200, 500, 900, 1400, 2000, 3000 })
        for (const int sig : { SIGINT, SIGTERM })
        {
            OldOutputs old (dir);
            auto options = inFolder (dir.path());
            options.signalAfterMs = ms;
            options.signal = sig;
            const auto r = runRenderer (args, options);
            if (r.exitCode == 0)
                EXPECT_TRUE (old.allReplaced()) << ms << " ms";
            else
            {
                ++interrupted;
                EXPECT_TRUE (r.signal == sig || r.exitCode == 1) << r.output;
                EXPECT_TRUE (old.intact()) << ms << " ms, signal " << sig;
            }
            EXPECT_TRUE (dir.leftoverTemporaries().empty()) << ms << " ms";
        }
    EXPECT_GT (interrupted, 4);
}
