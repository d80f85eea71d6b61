// The manual as it is embedded, read back as text with pdftotext: it names what the plug-in
// has (modes, part outputs, bypass, latency), and its tables agree with the parameter table,
// the factory presets and the engine's latency.
#include "BinaryData.h"
#include "engine/EngineParameters.h"
#include "engine/FactoryPresets.h"
#include "engine/VornKetraEngine.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The embedded PDF's text, laid out as on the page, with every run of white space made one
// space, typographic minus signs made hyphens and the space before a percent sign dropped, so
// that a phrase matches however the lines broke.
juce::String manualText()
{
    const auto folder = juce::File::createTempFile ("vk-manual");
    folder.createDirectory();
    const auto pdf = folder.getChildFile ("manual.pdf");
    pdf.replaceWithData (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);

    juce::ChildProcess pdftotext;
    juce::String text;
    if (pdftotext.start (juce::StringArray { VK_PDFTOTEXT, "-layout", "-enc", "UTF-8", pdf.getFullPathName(), "-" }))
    {
        text = pdftotext.readAllProcessOutput();
        pdftotext.waitForProcessToFinish (30000);
    }
    folder.deleteRecursively();

    text = text.replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-");
    auto words = juce::StringArray::fromTokens (text, " \t\r\n\f", "");
    words.removeEmptyStrings();
    return words.joinIntoString (" ").replace (" %", "%");
}

juce::String toJuce (std::string_view s)
{
    return juce::String (s.data(), s.size());
}

// A value as the manual writes it: no trailing zeros.
juce::String number (float v)
{
    return v == std::round (v) ? juce::String ((int) v) : juce::String (v);
}

// The start of a parameter's row: name, range and default with the unit.
juce::String parameterRow (const vk::ParameterInfo& p)
{
    juce::String range, defaultText;
    if (p.isToggle)
    {
        range = "Off / On";
        defaultText = p.defaultValue > 0.5f ? "On" : "Off";
    }
    else if (p.numChoices > 0)
    {
        juce::StringArray names;
        for (size_t i = 0; i < p.numChoices; ++i)
            names.add (toJuce (p.choices[i]));
        range = names.joinIntoString (" / ");
        defaultText = names[(int) p.defaultValue];
    }
    else
    {
        const auto unit = " " + toJuce (p.unit);
        range = number (p.minValue) + " to " + number (p.maxValue) + unit;
        defaultText = number (p.defaultValue) + unit;
    }
    return (toJuce (p.name) + " " + range + " " + defaultText).replace (" %", "%");
}
} // namespace

TEST (Manual, DescribesThePlugInAsItIs)
{
    ASSERT_STRNE (VK_PDFTOTEXT, "") << "pdftotext is missing: install poppler-utils (scripts/setup.sh)";
    const auto text = manualText();
    ASSERT_TRUE (text.contains ("Vorn Ketra")) << "no text read from the manual";

    for (const char* phrase : { "Separation Mode", "Classic", "Refined", "Harmonic", "Ketra", "Bypass", "latency",
                                "Harmonic + Ketra equals the main output", "15 ms", "0.990", "Factory presets" })
        EXPECT_TRUE (text.contains (phrase)) << phrase;

    // Every parameter in the controls' table, with its range and default.
    for (const auto& p : vk::parameterTable())
        EXPECT_TRUE (text.contains (parameterRow (p))) << parameterRow (p);

    for (const auto& preset : vk::factoryPresets())
        EXPECT_TRUE (text.contains (toJuce (preset.name))) << preset.name;
}

// The latency table: the rates of each row share a frame size and so a latency; each row reads
// rate, frame (hop), then Classic, Classic with Smart Resynth, Refined, Refined with it.
TEST (Manual, LatencyTableIsTheEngines)
{
    ASSERT_STRNE (VK_PDFTOTEXT, "") << "pdftotext is missing: install poppler-utils (scripts/setup.sh)";
    const auto text = manualText();

    struct Row
    {
        const char* rates;
        double first, second;
    };
    const Row rows[] = { { "44.1, 48 kHz", 44100.0, 48000.0 },
                         { "88.2, 96 kHz", 88200.0, 96000.0 },
                         { "176.4, 192 kHz", 176400.0, 192000.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rates);
        const int fftSize = vk::VornKetraEngine::fftSizeFor (row.first);
        ASSERT_EQ (vk::VornKetraEngine::fftSizeFor (row.second), fftSize);

        juce::String expected = juce::String (row.rates) + " " + juce::String (fftSize) + " ("
                                + juce::String (fftSize / vk::VornKetraEngine::overlap) + ")";
        for (const auto mode : { vk::SeparationMode::classic, vk::SeparationMode::refined })
            for (const bool smartResynth : { false, true })
            {
                vk::EngineParameters parameters;
                parameters.separationMode = mode;
                parameters.smartResynth = smartResynth;
                vk::VornKetraEngine engine;
                engine.setParameters (parameters);
                engine.prepare (row.first, 512, 1);
                expected << " " << engine.getLatencySamples();
            }
        EXPECT_TRUE (text.contains (expected)) << expected;
    }
}
