// The factory presets: a table every format reads, looked up by name and recognised by value.

#include "engine/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

using namespace vk;

TEST (FactoryPresets, NamesAreUniqueAndValuesLegal)
{
    const auto& presets = factoryPresets();
    std::set<std::string> lowerCaseNames;
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (std::string (preset.name));
        EXPECT_FALSE (preset.name.empty());
        EXPECT_LE (preset.name.size(), 16u) << "menus and program lists show short names";
        EXPECT_FALSE (preset.description.empty());
        std::string lower;
        for (char c : preset.name)
            lower += (char) std::tolower ((unsigned char) c);
        EXPECT_TRUE (lowerCaseNames.insert (lower).second) << "names must differ in more than case";

        for (const auto& info : parameterTable())
        {
            const float v = info.get (preset.values);
            EXPECT_FLOAT_EQ (info.legalValue (v), v) << info.id;
        }
        // The latency depends on these two; a preset must not move it.
        EXPECT_FALSE (preset.values.smartResynth);
        EXPECT_EQ (preset.values.separationMode, SeparationMode::refined);
    }

    // The first is the defaults, and no two presets hold the same values.
    EXPECT_EQ (presets[0].name, "Default");
    EXPECT_EQ (matchingFactoryPreset (EngineParameters {}), 0u);
    for (std::size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (matchingFactoryPreset (presets[i].values), i) << presets[i].name;
}

TEST (FactoryPresets, LookupByNameIgnoresCaseOnly)
{
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        { "Default", 0 },         { "default", 0 },       { "HARMONIC ONLY", 1 }, { "ketra Only", 2 },
        { "de-noise TONAL", 3 },  { "more air", 4 },      { "Bass Stays Dry", 5 },
        { "Harmonic", std::nullopt }, { " Default", std::nullopt }, { "Default ", std::nullopt },
        { "", std::nullopt },     { "denoise tonal", std::nullopt },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (findFactoryPreset (name), expected) << '"' << name << '"';
    for (std::size_t i = 0; i < factoryPresets().size(); ++i)
        EXPECT_EQ (findFactoryPreset (factoryPresets()[i].name), i);
}

// Values a host holds are snapped to each parameter's step: within half a step they are the
// preset's, a whole step away (or another switch position) they are not.
TEST (FactoryPresets, MatchingIsWithinHalfAStep)
{
    for (std::size_t i = 0; i < factoryPresets().size(); ++i)
        for (const auto& info : parameterTable())
        {
            SCOPED_TRACE (std::string (factoryPresets()[i].name) + ", " + std::string (info.id));
            const auto& preset = factoryPresets()[i].values;
            const float v = info.get (preset);
            // Towards the inside of the range, so the nudged value stays legal.
            const float direction = v < info.maxValue ? 1.0f : -1.0f;
            const float step = info.isToggle ? 1.0f : info.step;

            auto nudged = preset;
            info.set (nudged, v + direction * 0.4f * step);
            EXPECT_EQ (matchingFactoryPreset (nudged), i);

            info.set (nudged, v + direction * step);
            EXPECT_NE (matchingFactoryPreset (nudged), i);
        }
}
