// The editor's knobs, a host's text API and the command line read the same typed texts as the
// same values: with and without units, with "k", garbage and values out of range.

#include "GuiTestSupport.h"
#include "plugin/PluginEditor.h"
#include "renderer/RenderOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace vk;

namespace
{
struct Case
{
    const char* id;
    const char* text;
    std::optional<float> value; // the value it stands for; nothing for text that isn't one
    bool outOfRange = false;    // value is then the range's end a host clamps to
};

const Case cases[] = {
    { "threshold", "-50", -50.0f },
    { "threshold", "-50.25 dB", -50.25f },
    { "threshold", " -7dB ", -7.0f },
    { "threshold", "-50 Hz", std::nullopt },
    { "threshold", "abc", std::nullopt },
    { "threshold", "", std::nullopt },
    { "threshold", "10", 0.0f, true },
    { "threshold", "-200 dB", -120.0f, true },
    { "harmoKetraMix", "35", 35.0f },
    { "harmoKetraMix", "-12.5 %", -12.5f },
    { "harmoKetraMix", "100%", 100.0f },
    { "harmoKetraMix", "loud", std::nullopt },
    { "harmoKetraMix", "150", 100.0f, true },
    { "outGain", "+3 dB", 3.0f },
    { "outGain", "-6", -6.0f },
    { "outGain", "6 Hz", std::nullopt },
    { "outGain", "nan", std::nullopt },
    { "outGain", "20 dB", 12.0f, true },
    { "smartResynth", "on", 1.0f },
    { "smartResynth", "Off", 0.0f },
    { "smartResynth", "TRUE", 1.0f },
    { "smartResynth", "maybe", std::nullopt },
    { "wetFreq", "1.2 kHz", 1200.0f },
    { "wetFreq", "1.2k", 1200.0f },
    { "wetFreq", "1200 Hz", 1200.0f },
    { "wetFreq", "300", 300.0f },
    { "wetFreq", "1.2 dB", std::nullopt },
    { "wetFreq", "abc", std::nullopt },
    { "wetFreq", "5 Hz", 20.0f, true },
    { "wetFreq", "50 kHz", 20000.0f, true },
    { "wetGain", "2.5", 2.5f },
    { "wetGain", "-12 dB", -12.0f },
    { "wetGain", "inf", std::nullopt },
    { "wetGain", "13", 12.0f, true },
    { "separationMode", "Refined", 1.0f },
    { "separationMode", "classic", 0.0f },
    { "separationMode", "CLASSIC", 0.0f },
    { "separationMode", "1", 1.0f },
    { "separationMode", "best", std::nullopt },
    { "separationMode", "2", std::nullopt },
};

class ParameterAgreement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (44100.0, 512);
        editor.reset (dynamic_cast<VornKetraAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        GuiTest::pumpMessages (200);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    float plainValue (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }

    void setPlain (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    RotarySliderWithValue* knobFor (const char* id)
    {
        for (auto* child : editor->getChildren())
            if (auto* knob = dynamic_cast<RotarySliderWithValue*> (child))
                if (knob->getParameter().id == id)
                    return knob;
        return nullptr;
    }

    // Types the text into the knob's value label as a user does: a click, the text, return.
    void typeInto (RotarySliderWithValue& knob, const juce::String& text)
    {
        static juce::int64 last = 0;
        last = juce::jmax (juce::Time::currentTimeMillis(), last + 2000);
        auto& label = knob.getValueLabel();
        GuiTest::click (label, label.getLocalBounds().getCentre(), last);
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text, true);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        GuiTest::pumpMessages (60);
    }

    VornKetraAudioProcessor processor;
    std::unique_ptr<VornKetraAudioProcessorEditor> editor;
};
} // namespace

TEST_F (ParameterAgreement, EditorHostAndCommandLineReadTypedTextsAlike)
{
    std::set<std::string> covered;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " \"" << c.text << "\"");
        const auto row = findParameter (c.id);
        ASSERT_TRUE (row.has_value());
        covered.insert (c.id);
        // A start value that no case expects: text that isn't a value must leave it there.
        const float start = row->legalValue (row->minValue + 0.37f * (row->maxValue - row->minValue));
        const float expected = c.value.value_or (start);

        // The host's text API.
        setPlain (c.id, start);
        const float host = param (c.id).convertFrom0to1 (param (c.id).getValueForText (c.text));
        EXPECT_NEAR (host, expected, 1e-3f) << "host";

        // The editor's knob, where the parameter has one; its label then shows the host's text.
        if (auto* knob = knobFor (c.id))
        {
            setPlain (c.id, start);
            GuiTest::pumpMessages (20);
            typeInto (*knob, c.text);
            EXPECT_NEAR (plainValue (c.id), expected, 1e-3f) << "editor";
            EXPECT_EQ (knob->getValueLabel().getText(), param (c.id).getCurrentValueAsText()) << "editor label";
        }
        else
            EXPECT_TRUE (row->isToggle || row->numChoices > 0) << "every number has a knob";

        // The command line: the same value, or a refusal for text that isn't one or is out of range.
        const auto parsed = RenderOptions::parse ({ "--" + std::string (row->flag), c.text, "in.wav", "out.wav" });
        if (c.value && ! c.outOfRange)
        {
            ASSERT_TRUE (parsed.options.has_value()) << parsed.error;
            EXPECT_NEAR (parsed.options->parameters.at (c.id), expected, 1e-3f) << "command line";
        }
        else
        {
            EXPECT_FALSE (parsed.options.has_value()) << "command line";
            EXPECT_NE (parsed.error.find ("--" + std::string (row->flag)), std::string::npos) << parsed.error;
        }
    }
    for (const auto& info : parameterTable())
        EXPECT_EQ (covered.count (std::string (info.id)), 1u) << info.id << " has no case";
}
