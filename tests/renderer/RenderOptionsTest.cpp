// The command line read into options: flags, values and their checks, presets and their overrides.

#include "engine/FactoryPresets.h"
#include "renderer/RenderOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vk;

TEST (RenderOptions, ParsesAndRejects)
{
    struct Case
    {
        std::vector<std::string> args;
        bool ok;
        const char* errorPart;
    };
    const Case cases[] = {
        { { "in.wav", "out.wav" }, true, "" },
        { { "--threshold", "-80", "--harmoKetraMix", "100", "--smartResynth", "on", "--wetFreq", "200", "--wetGain",
            "-3", "--outGain", "0", "in.wav", "out.wav" },
          true, "" },
        { { "--threshold=-80", "--harmoKetraMix=100", "--smartResynth=on", "--wetFreq=200", "--wetGain=-3",
            "--outGain=0", "--separationMode=classic", "in.wav", "out.wav" },
          true, "" },
        { { "--demo", "out.wav" }, true, "" },
        { { "--stems", "dir", "in.wav" }, true, "" },
        { { "--stems=dir", "--force", "--", "-in.wav" }, true, "" },
        { { "--bogus", "--help" }, true, "" },
        { { "--version" }, true, "" },
        { { "in.wav" }, false, "expected an input and an output" },
        { { "in.wav", "out.wav", "extra.wav" }, false, "" },
        { { "in.wav", "" }, false, "output file name is empty" },
        { { "--threshold", "10", "in.wav", "out.wav" }, false, "--threshold must be -120 to 0" },
        { { "--threshold=-121", "in.wav", "out.wav" }, false, "--threshold must be -120 to 0" },
        { { "--wetFreq", "abc", "in.wav", "out.wav" }, false, "needs a number" },
        { { "--wetFreq", "nan", "in.wav", "out.wav" }, false, "needs a number" },
        { { "--smartResynth", "maybe", "in.wav", "out.wav" }, false, "on or off" },
        { { "--separationMode", "best", "in.wav", "out.wav" }, false, "classic or refined" },
        { { "--bogus", "1", "in.wav", "out.wav" }, false, "unknown option" },
        { { "in.wav", "out.wav", "--outGain" }, false, "needs a value" },
        { { "--block-size", "0", "in.wav", "out.wav" }, false, "--block-size must be" },
        { { "--block-size=1.5", "in.wav", "out.wav" }, false, "needs a whole number" },
        { { "--random-blocks", "-1", "in.wav", "out.wav" }, false, "--random-blocks must be" },
    };
    for (const auto& c : cases)
    {
        const auto r = RenderOptions::parse (c.args);
        EXPECT_EQ (r.options.has_value(), c.ok) << c.args[0] << ": " << r.error;
        if (! c.ok)
        {
            EXPECT_NE (r.error.find (c.errorPart), std::string::npos) << r.error;
            EXPECT_EQ (r.error.find ('\n'), std::string::npos) << r.error;
        }
    }
    const auto full = RenderOptions::parse (cases[2].args);
    ASSERT_TRUE (full.options);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("smartResynth"), 1.0f);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("wetGain"), -3.0f);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("threshold"), -80.0f);
    EXPECT_FLOAT_EQ (full.options->parameters.at ("separationMode"), 0.0f);
    const auto refined = RenderOptions::parse ({ "--separationMode", "refined", "in.wav", "out.wav" });
    ASSERT_TRUE (refined.options);
    EXPECT_FLOAT_EQ (refined.options->parameters.at ("separationMode"), 1.0f);
    const auto dashed = RenderOptions::parse (cases[5].args);
    ASSERT_TRUE (dashed.options);
    EXPECT_EQ (dashed.options->inputPath, "-in.wav");
    EXPECT_EQ (dashed.options->stemsDir, "dir");
    EXPECT_TRUE (RenderOptions::parse (cases[6].args).options->help);
}

// A preset gives every parameter its value; flags override it whether they come before or
// after it; an unknown name is an error that names the presets.
TEST (RenderOptions, PresetSetsEveryParameterAndFlagsOverrideIt)
{
    const auto& air = factoryPresets()[*findFactoryPreset ("More air")].values;
    const auto expectPreset = [] (const RenderOptions& o, const EngineParameters& values, const char* overridden)
    {
        ASSERT_EQ (o.parameters.size(), parameterTable().size());
        for (const auto& info : parameterTable())
            if (info.id != overridden)
            {
                EXPECT_FLOAT_EQ (o.parameters.at (std::string (info.id)), info.get (values)) << info.id;
            }
    };

    const auto plain = RenderOptions::parse ({ "--preset", "more AIR", "in.wav", "out.wav" });
    ASSERT_TRUE (plain.options) << plain.error;
    expectPreset (*plain.options, air, "");

    for (const auto& args : { std::vector<std::string> { "--wetGain", "-6", "--preset=More air", "in.wav", "out.wav" },
                              std::vector<std::string> { "--preset", "More air", "--wetGain=-6", "in.wav", "out.wav" } })
    {
        const auto r = RenderOptions::parse (args);
        ASSERT_TRUE (r.options) << r.error;
        expectPreset (*r.options, air, "wetGain");
        EXPECT_FLOAT_EQ (r.options->parameters.at ("wetGain"), -6.0f);
    }

    // The last of two presets counts, as with every repeated option.
    const auto twice = RenderOptions::parse ({ "--preset", "More air", "--preset", "default", "in.wav", "out.wav" });
    ASSERT_TRUE (twice.options) << twice.error;
    expectPreset (*twice.options, EngineParameters {}, "");

    for (const char* bad : { "Air", "", "Default,More air" })
    {
        const auto r = RenderOptions::parse ({ "--preset", bad, "in.wav", "out.wav" });
        EXPECT_FALSE (r.options) << bad;
        EXPECT_EQ (r.error.find ('\n'), std::string::npos) << r.error;
        EXPECT_NE (r.error.find ("got '" + std::string (bad) + "'"), std::string::npos) << r.error;
        for (const auto& preset : factoryPresets())
            EXPECT_NE (r.error.find ("\"" + std::string (preset.name) + "\""), std::string::npos) << r.error;
    }
}
