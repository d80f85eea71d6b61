// Writes a preset bundle for the LV2 plug-in with the given parameter values, through lilv:
//   vk_write_lv2_preset BUNDLE_DIR PLUGIN_URI OUT_DIR LABEL id=value...
// The Ardour host test loads it as a user preset.

#include "hosttest/lilv/LilvHost.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s BUNDLE_DIR PLUGIN_URI OUT_DIR LABEL id=value...\n", argv[0]);
        return 2;
    }
    const std::string pluginUri = argv[2];
    vk::LilvHost host (argv[1], pluginUri, 48000.0, 512);
    if (! host.error().empty())
    {
        std::fprintf (stderr, "%s\n", host.error().c_str());
        return 1;
    }
    for (int i = 5; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const auto eq = arg.find ('=');
        if (eq == std::string::npos)
            return 2;
        host.setProperty (pluginUri + ":" + arg.substr (0, eq), std::stof (arg.substr (eq + 1)));
    }
    host.run();
    if (! host.saveStateBundle (argv[3], argv[4]))
    {
        std::fprintf (stderr, "could not save the preset\n");
        return 1;
    }
    return 0;
}
