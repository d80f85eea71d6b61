// vorn-ketra: renders audio files through the plug-in's real processor.

#include "renderer/BatchCommand.h"
#include "renderer/RenderCommand.h"
#include "renderer/RenderOptions.h"

#include <iostream>

using namespace vk;

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    const auto parsed = RenderOptions::parse (args);
    if (! parsed.options)
    {
        std::cerr << "vorn-ketra: error: " << parsed.error << "\n";
        return 1;
    }
    if (parsed.options->help)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }
    if (parsed.options->listPresets)
    {
        std::cout << RenderOptions::presetList();
        return 0;
    }
    if (parsed.options->version)
    {
        std::cout << "vorn-ketra " << VK_VERSION << "\n";
        return 0;
    }
    if (! parsed.options->outputDir.empty())
        return BatchCommand::run (*parsed.options);
    return RenderCommand::run (*parsed.options);
}
