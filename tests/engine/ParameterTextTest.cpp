// The parameter table's value texts: what hosts show and what users type back.

#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vk;

namespace
{
ParameterInfo row (const char* id)
{
    const auto info = findParameter (id);
    EXPECT_TRUE (info.has_value()) << id;
    return *info;
}
} // namespace

// Value -> text, and the text back to the same value (to the text's precision).
TEST (ParameterText, ValuesReadAndParseBack)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
        float parsed; // the value the text stands for
    };
    const Case cases[] = {
        { "threshold", -100.0f, "-100.0 dB", -100.0f },
        { "threshold", -120.0f, "-120.0 dB", -120.0f },
        { "threshold", -0.01f, "0.0 dB", 0.0f }, // never "-0.0"
        { "threshold", -37.46f, "-37.5 dB", -37.5f },
        { "outGain", 12.0f, "12.0 dB", 12.0f },
        { "outGain", -5.54f, "-5.5 dB", -5.5f },
        { "wetGain", -6.0f, "-6.0 dB", -6.0f },
        { "harmoKetraMix", 35.0f, "35 %", 35.0f },
        { "harmoKetraMix", -100.0f, "-100 %", -100.0f },
        { "harmoKetraMix", 0.2f, "0 %", 0.0f },
        { "harmoKetraMix", -0.4f, "0 %", 0.0f },
        { "wetFreq", 20.0f, "20 Hz", 20.0f },
        { "wetFreq", 200.0f, "200 Hz", 200.0f },
        { "wetFreq", 999.4f, "999 Hz", 999.0f },
        { "wetFreq", 999.7f, "1.00 kHz", 1000.0f },
        { "wetFreq", 1200.0f, "1.20 kHz", 1200.0f },
        { "wetFreq", 10010.0f, "10.01 kHz", 10010.0f },
        { "wetFreq", 20000.0f, "20.00 kHz", 20000.0f },
        { "smartResynth", 0.0f, "Off", 0.0f },
        { "smartResynth", 1.0f, "On", 1.0f },
        { "separationMode", 0.0f, "Classic", 0.0f },
        { "separationMode", 1.0f, "Refined", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " " << c.value);
        const auto info = row (c.id);
        const auto text = info.toText (c.value);
        EXPECT_EQ (text, c.text);
        const auto back = info.fromText (text);
        ASSERT_TRUE (back.has_value());
        EXPECT_NEAR (*back, c.parsed, 1e-3f);
    }
}

// What a user types into a host's value field.
TEST (ParameterText, TypedTextsParse)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { "wetFreq", "1.2 kHz", 1200.0f },   { "wetFreq", "1200 Hz", 1200.0f }, { "wetFreq", "1200", 1200.0f },
        { "wetFreq", " 1.2k ", 1200.0f },    { "wetFreq", "1.2KHZ", 1200.0f },  { "wetFreq", "50000", 20000.0f },
        { "wetFreq", "5 Hz", 20.0f },        { "outGain", "-6 dB", -6.0f },     { "outGain", "+3db", 3.0f },
        { "outGain", "-6", -6.0f },          { "threshold", "-80.25dB", -80.25f }, { "harmoKetraMix", "35 %", 35.0f },
        { "harmoKetraMix", "-12.5%", -12.5f }, { "harmoKetraMix", "35", 35.0f }, { "smartResynth", "On", 1.0f },
        { "smartResynth", "off", 0.0f },     { "smartResynth", "1", 1.0f },     { "separationMode", "classic", 0.0f },
        { "separationMode", "Refined", 1.0f }, { "separationMode", "0", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " \"" << c.text << "\"");
        const auto v = row (c.id).fromText (c.text);
        ASSERT_TRUE (v.has_value());
        EXPECT_NEAR (*v, c.value, 1e-3f);
    }

    // Not values: the wrong unit, words, nothing, or a number that isn't one.
    const std::pair<const char*, const char*> rejected[] = {
        { "wetFreq", "1.2 dB" }, { "outGain", "6 Hz" },      { "harmoKetraMix", "loud" }, { "threshold", "" },
        { "outGain", "nan" },    { "wetFreq", "inf Hz" },    { "smartResynth", "maybe" },  { "separationMode", "2" },
        { "separationMode", "Fancy" },
    };
    for (const auto& [id, text] : rejected)
        EXPECT_FALSE (row (id).fromText (text).has_value()) << id << " \"" << text << "\"";
}

// Every row has a short name that fits a host's short title, what the editor and the renderer
// show of it, and the texts of its whole range parse back to the values they show.
TEST (ParameterText, EveryRowIsCompleteAndRoundTripsItsRange)
{
    for (const auto& info : parameterTable())
    {
        SCOPED_TRACE (std::string (info.id));
        EXPECT_FALSE (info.shortName.empty());
        EXPECT_LE (info.shortName.size(), 8u);
        EXPECT_FALSE (info.editorLabel.empty());
        EXPECT_FALSE (info.tooltip.empty());
        EXPECT_FALSE (info.flag.empty());
        EXPECT_FALSE (info.flagHelp.empty());
        EXPECT_GT (info.skew, 0.0);
        for (int k = 0; k <= 100; ++k)
        {
            const float v = info.legalValue (info.minValue + (info.maxValue - info.minValue) * (float) k / 100.0f);
            const auto text = info.toText (v);
            const auto back = info.fromText (text);
            ASSERT_TRUE (back.has_value()) << text;
            EXPECT_EQ (info.toText (*back), text);
        }
    }
}
