#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vk
{
// Command-line settings of the renderer. parse() never throws: a bad command line gives a
// one-line error text and no options.
struct RenderOptions
{
    std::string inputPath;
    std::string outputPath;
    std::string stemsDir;
    bool demo = false;
    bool force = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool allowTruncated = false;
    bool listPresets = false;
    int blockSize = 512;
    std::optional<unsigned> randomBlocksSeed; // blocks of random length 1..4096
    std::map<std::string, float> parameters;  // parameter ID -> value in its units; a --preset
                                              // gives every one, flags override it

    // Batch mode: set by --output-dir; every input, a file or a folder of them, renders into it.
    std::string outputDir;
    std::vector<std::string> inputPaths;
    bool stemsPerInput = false; // a bare --stems: OUTPUT_DIR/<name>-stems/ for each input
    bool recursive = false;
    bool failFast = false;
    int jobs = 0;               // files rendered at once; 0: one per core
    int shardIndex = 0, shardCount = 1;

    struct ParseResult;
    static ParseResult parse (const std::vector<std::string>& args);
    static std::string usage();
    // The factory presets, a line each: the name, then what it is for.
    static std::string presetList();
};

struct RenderOptions::ParseResult
{
    std::optional<RenderOptions> options;
    std::string error;
};
} // namespace vk
