// The batch options on the command line: what they parse to and what they refuse.

#include "renderer/RenderOptions.h"

#include <gtest/gtest.h>

using namespace vk;

TEST (BatchOptions, ParsesAndRejects)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* errorPart; // nullptr: parses
    };
    const Case cases[] = {
        { { "--output-dir", "out", "a.wav", "lib" }, nullptr },
        { { "--output-dir=out", "--stems", "a.wav", "--jobs", "3", "--shard=2/5", "--recursive", "--fail-fast" }, nullptr },
        { { "--output-dir", "out", "--", "--stems" }, nullptr },
        { { "--output-dir", "out" }, "needs input files or folders" },
        { { "--output-dir", "", "a.wav" }, "--output-dir needs a folder" },
        { { "--output-dir", "out", "--stems=dir", "a.wav" }, "--stems takes no folder" },
        { { "--output-dir", "out", "--demo", "a.wav" }, "takes no --output-dir" },
        { { "--output-dir", "out", "a.wav", "" }, "input file name is empty" },
        { { "--jobs", "2", "in.wav", "out.wav" }, "--jobs needs --output-dir" },
        { { "--shard", "0/2", "in.wav", "out.wav" }, "--shard needs --output-dir" },
        { { "--recursive", "in.wav", "out.wav" }, "--recursive needs --output-dir" },
        { { "--fail-fast", "in.wav", "out.wav" }, "--fail-fast needs --output-dir" },
        { { "--output-dir", "out", "--jobs", "0", "a.wav" }, "--jobs must be 1 to 64" },
        { { "--output-dir", "out", "--jobs", "65", "a.wav" }, "--jobs must be 1 to 64" },
        { { "--output-dir", "out", "--jobs", "1.5", "a.wav" }, "whole number" },
        { { "--output-dir", "out", "--shard", "3/3", "a.wav" }, "0 <= K < N" },
        { { "--output-dir", "out", "--shard", "-1/3", "a.wav" }, "0 <= K < N" },
        { { "--output-dir", "out", "--shard", "1/0", "a.wav" }, "0 <= K < N" },
        { { "--output-dir", "out", "--shard", "1", "a.wav" }, "0 <= K < N" },
        { { "--output-dir", "out", "--shard", "0.5/2", "a.wav" }, "0 <= K < N" },
    };
    for (const auto& c : cases)
    {
        const auto r = RenderOptions::parse (c.args);
        SCOPED_TRACE (::testing::PrintToString (c.args));
        ASSERT_EQ (r.options.has_value(), c.errorPart == nullptr) << r.error;
        if (c.errorPart != nullptr)
        {
            EXPECT_NE (r.error.find (c.errorPart), std::string::npos) << r.error;
            EXPECT_EQ (r.error.find ('\n'), std::string::npos) << r.error;
        }
    }

    const auto full = *RenderOptions::parse (cases[1].args).options;
    EXPECT_EQ (full.outputDir, "out");
    EXPECT_EQ (full.inputPaths, std::vector<std::string> { "a.wav" });
    EXPECT_TRUE (full.stemsPerInput && full.recursive && full.failFast);
    EXPECT_TRUE (full.stemsDir.empty());
    EXPECT_EQ (full.jobs, 3);
    EXPECT_EQ (full.shardIndex, 2);
    EXPECT_EQ (full.shardCount, 5);

    const auto first = *RenderOptions::parse (cases[0].args).options;
    EXPECT_EQ (first.inputPaths, (std::vector<std::string> { "a.wav", "lib" }));
    EXPECT_FALSE (first.stemsPerInput || first.recursive || first.failFast);
    EXPECT_EQ (first.jobs, 0);
    EXPECT_EQ (first.shardCount, 1);

    // After "--" a file may be called --stems.
    const auto dashed = *RenderOptions::parse (cases[2].args).options;
    EXPECT_EQ (dashed.inputPaths, std::vector<std::string> { "--stems" });
    EXPECT_FALSE (dashed.stemsPerInput);

    // Without --output-dir, --stems still names the folder of a single render.
    const auto single = *RenderOptions::parse ({ "--stems", "dir", "in.wav" }).options;
    EXPECT_EQ (single.stemsDir, "dir");
    EXPECT_TRUE (single.outputDir.empty());
}
