// Damaged, hostile and unusual files (written by make_damaged_files.py from a fixed seed): each
// ends within seconds with a clean one-line error or a correct render, and never leaves a
// temporary file behind.

#include "tools/RendererProcess.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// Reads only the header through libsndfile. It returns the frame count and fills channels and
// rate, or returns -1 and leaves both untouched when the file cannot be opened, so a missing
// output fails the positive-length check below.
sf_count_t framesOf (const std::string& path, int& channels, int& rate)
{
    SF_INFO info {};
    SNDFILE* f = sf_open (path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return -1;
    sf_close (f);
    channels = info.channels;
    rate = info.samplerate;
    return info.frames;
}
} // namespace

TEST (DamagedFiles, EveryOneEndsWithACleanErrorOrACorrectRender)
{
    vktest::TempFolder dir;
    // Runs the generator script, which writes every case file and cases.txt into the fresh folder;
    // the test stops here if the script exits non-zero.
    const std::string command = std::string (VK_PYTHON) + " " + VK_DAMAGED_FILES_SCRIPT + " " + dir.path();
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    std::ifstream cases (dir / "cases.txt");
    std::string line;
    int count = 0, rendered = 0;
    // Each line of cases.txt holds a name, an expectation and optional renderer options, separated
    // by tabs. The expectation is a kind (error, warn, render or any), optionally followed by a
    // colon and text the output must contain.
    while (std::getline (cases, line))
    {
        std::istringstream fields (line);
        std::string name, expect, options;
        std::getline (fields, name, '\t');
        std::getline (fields, expect, '\t');
        std::getline (fields, options, '\t');
        SCOPED_TRACE (name + " (" + expect + ")");
        ++count;

        const auto in = dir / name, out = dir / ("out-" + name);
        std::vector<std::string> args { "--quiet", in, out };
        // The options field goes in front as one argument, ahead of --quiet and the two paths.
        if (! options.empty())
            args.insert (args.begin(), options);
        vktest::RunOptions run;
        run.timeoutSeconds = 10.0;
        const auto r = vktest::runRenderer (args, run);
        ASSERT_FALSE (r.timedOut);
        ASSERT_EQ (r.signal, 0) << r.output;
        ASSERT_TRUE (r.exitCode == 0 || r.exitCode == 1) << r.exitCode << ": " << r.output;

        // Splits the expectation at its first colon: "error:bad header" gives kind "error" and
        // text "bad header".
        const std::string kind = expect.substr (0, expect.find (':'));
        const std::string text = expect.find (':') == std::string::npos ? "" : expect.substr (expect.find (':') + 1);
        if (r.exitCode != 0)
        {
            EXPECT_TRUE (kind == "error" || kind == "any") << r.output;
            EXPECT_TRUE (vktest::isOneLineError (r.output)) << r.output;
            EXPECT_NE (r.output.find (text), std::string::npos) << r.output;
            // A failed run must leave no file at the output path.
            EXPECT_FALSE (std::ifstream (out).good());
            continue;
        }
        ++rendered;
        EXPECT_TRUE (kind == "render" || kind == "warn" || kind == "any") << r.output;
        if (kind == "warn")
        {
            EXPECT_NE (r.output.find ("warning: "), std::string::npos) << r.output;
            EXPECT_NE (r.output.find (text), std::string::npos) << r.output;
        }
        // A render has the length, channels and rate libsndfile finds in the input.
        int inChannels = 0, inRate = 0, outChannels = 0, outRate = 0;
        // Compares the two headers as libsndfile reads them, so a render matches whatever length
        // libsndfile accepts for a damaged input.
        const auto inFrames = framesOf (in, inChannels, inRate);
        const auto outFrames = framesOf (out, outChannels, outRate);
        EXPECT_GT (outFrames, 0);
        EXPECT_EQ (outFrames, inFrames);
        EXPECT_EQ (outChannels, inChannels);
        EXPECT_EQ (outRate, inRate);
    }
    EXPECT_GT (count, 100);
    EXPECT_GT (rendered, 5);
    // The renderer's temporaries start with ".vk-", and any still in the folder after all cases
    // fails the test.
    EXPECT_TRUE (dir.leftoverTemporaries().empty());
}
