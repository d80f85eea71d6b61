// The plug-in window end to end on a private Xvfb: the real processor fed with a harmonic
// tone plus noise, its editor in a top-level window, checked on screenshots of the X screen.
#include "tests/gui/GuiTestSupport.h"
#include "TestSignal.h"

#include "BinaryData.h"
#include "display/Axis.h"
#include "display/KetraSpectrum.h"
#include "engine/FactoryPresets.h"
#include "gui/FontManager.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "renderer/RenderOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace vk;

namespace
{
const juce::Colour ketraColour (49, 188, 255);
const juce::Colour harmonicColour (162, 61, 243);
const juce::Colour outColour (200, 200, 255);
const juce::Colour labelColour (0xff939393);

// What a user types for a parameter: with and without units, "k", garbage, out of range.
struct TypedCase
{
    const char* id;
    const char* text;
    std::optional<float> value; // the value it stands for; nothing for text that isn't one
    bool outOfRange = false;    // value is then the range's end a host clamps to
};

const TypedCase typedCases[] = {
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

juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        background = decode (BinaryData::background_png, BinaryData::background_pngSize);
        ASSERT_TRUE (background.isValid());

        processor.prepareToPlay (44100.0, 512);
        editor.reset (dynamic_cast<VornKetraAudioProcessorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        GuiTest::pumpMessages (200);
    }

    // As a host's wrapper closes it.
    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Feeds audio block by block in real time while the message loop runs.
    void playFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            signal.fill (buffer);
            processor.processBlock (buffer, midi);
            GuiTest::pumpMessages (11);
        }
    }

    juce::Image screenshot (const juce::String& name)
    {
        auto image = GuiTest::takeScreenshot (GuiTest::getOutputFolder().getChildFile (name));
        EXPECT_TRUE (image.isValid()) << "screenshot " << name;
        return image;
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    // Gives the window the focus (tooltips show only for the application in front) and rests
    // the pointer on the component, moving it again until the component has seen it there: a
    // move the X server makes before the window is ready for it is lost.
    bool restPointerOn (juce::Component& component)
    {
        editor->getPeer()->grabFocus();
        if (! GuiTest::pumpUntil ([] { return juce::Process::isForegroundProcess(); }, 2000))
            return false;

        const auto centre = component.getScreenBounds().getCentre();
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            juce::Desktop::setMousePosition (centre + juce::Point<int> (attempt % 2, 0));
            if (GuiTest::pumpUntil ([&component] { return component.isMouseOver(); }, 500))
                return true;
        }
        return false;
    }

    juce::TooltipWindow* findTooltipWindow()
    {
        for (auto* child : editor->getChildren())
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
                return t;
        return nullptr;
    }

    void setParamAsHost (const char* id, float value)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    // The background as it shows: over the black fill.
    juce::Colour backgroundAt (int x, int y) const
    {
        return x < background.getWidth() && y < background.getHeight()
                   ? juce::Colours::black.overlaidWith (background.getPixelAt (x, y))
                   : juce::Colours::black;
    }

    // Mean colour distance between the screen and a picture drawn 1:1 over the background.
    double meanDistanceToPicture (const juce::Image& shot, const juce::Image& picture, juce::Point<int> origin) const
    {
        double sum = 0.0;

        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
            {
                const auto expected = backgroundAt (origin.x + x, origin.y + y).overlaidWith (picture.getPixelAt (x, y));
                sum += GuiTest::colourDistance (shot.getPixelAt (origin.x + x, origin.y + y), expected);
            }

        return sum / (picture.getWidth() * picture.getHeight());
    }

    int countDifferentFromBackground (const juce::Image& shot, juce::Rectangle<int> area) const
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (GuiTest::colourDistance (shot.getPixelAt (x, y), backgroundAt (x, y)) > 40)
                    ++count;

        return count;
    }

    juce::Rectangle<int> spectrumArea() const { return { 0, 0, 456, 236 }; }

    // Pixels of a curve colour in the spectrum, leaving out the legend's swatches (always
    // opaque, rows 12, 24 and 36 pixels from the top, x 40 to 60).
    int countCurvePixels (const juce::Image& shot, juce::Colour colour) const
    {
        const juce::Rectangle<int> legendSwatches (36, 0, 28, 42);
        return GuiTest::countPixelsNear (shot, spectrumArea(), colour, 40)
               - GuiTest::countPixelsNear (shot, legendSwatches, colour, 40);
    }

    RotarySliderWithValue* knobFor (const char* id)
    {
        for (auto* knob : knobs())
            if (knob->getParameter().id == id)
                return knob;
        return nullptr;
    }

    // Types the text into the knob's value label as a user does: a click, the text, return.
    void typeInto (RotarySliderWithValue& knob, const juce::String& text)
    {
        auto& label = knob.getValueLabel();
        GuiTest::click (label, label.getLocalBounds().getCentre(), GuiTest::nextEventTime());
        auto* textEditor = label.getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setText (text, true);
        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        GuiTest::pumpMessages (60);
    }

    std::vector<RotarySliderWithValue*> knobs()
    {
        return { &editor->getThresholdSlider(), &editor->getMixSlider(), &editor->getOutGainSlider(),
                 &editor->getWetFreqSlider(), &editor->getWetGainSlider() };
    }

    juce::Image background;
    VornKetraAudioProcessor processor;
    TestSignal signal { 44100.0 };
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    std::unique_ptr<VornKetraAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorWindow, ShowsEveryPartAndTheLiveSpectrum)
{
    playFor (1200);
    const auto shot = screenshot ("editor.png");
    ASSERT_TRUE (shot.isValid());

    SCOPED_TRACE ("screenshot: " + GuiTest::getOutputFolder().getChildFile ("editor.png").getFullPathName().toStdString());

    // The window: 456 x 520 at the top left of a white screen; its last two columns are the
    // black fill beside the 454-pixel background.
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 456);
    EXPECT_EQ (editor->getPeer()->getBounds().getHeight(), 520);
    EXPECT_EQ (shot.getPixelAt (456, 300), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (100, 520), juce::Colours::white);
    EXPECT_EQ (shot.getPixelAt (455, 300), juce::Colours::black);
    EXPECT_NE (shot.getPixelAt (100, 519), juce::Colours::white);

    // The background, wherever no control covers it.
    juce::RectangleList<int> covered;
    covered.add (spectrumArea());
    for (auto* knob : knobs())
        covered.add (knob->getBounds().expanded (20, 0));
    covered.add (editor->getSmartResynthCheckBox().getBounds());
    covered.add (editor->getSeparationModeSwitch().getBounds());
    covered.add (editor->getPlugNameComponent().getBounds());
    covered.add (editor->getHelpButton().getBounds());
    covered.add (editor->getPresetBox().getBounds());
    covered.add ({ 456 - 48 - 60, 520 - 7 - 25, 60, 25 }); // version text

    // No two controls overlap (the spectrum's area is its own).
    for (auto* a : editor->getChildren())
        for (auto* b : editor->getChildren())
            if (a < b && a->isVisible() && b->isVisible())
            {
                EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                    << a->getBounds().toString() << " and " << b->getBounds().toString();
            }

    int checkedPixels = 0, matchingPixels = 0;
    for (int y = 236; y < 520; y += 3)
        for (int x = 0; x < 454; x += 3)
            if (! covered.containsPoint ({ x, y }))
            {
                ++checkedPixels;
                if (GuiTest::colourDistance (shot.getPixelAt (x, y), backgroundAt (x, y)) <= 8)
                    ++matchingPixels;
            }
    ASSERT_GT (checkedPixels, 5000);
    EXPECT_GT (matchingPixels, checkedPixels * 98 / 100) << "background";

    // Five knobs: the knob face's outline colour in each knob square, a grey value below it.
    const char* expectedLabels[] = { "-100.0 dB", "0 %", "0.0 dB", "20 Hz", "0.0 dB" };
    int k = 0;
    for (auto* knob : knobs())
    {
        SCOPED_TRACE (expectedLabels[k]);
        const auto knobArea = knob->getSlider().getScreenBounds();
        EXPECT_GT (GuiTest::countPixelsNear (shot, knobArea, juce::Colour (0xff6a6aff), 40), 10);
        EXPECT_EQ (knob->getValueLabel().getText(), juce::String (expectedLabels[k]));
        EXPECT_GT (GuiTest::countPixelsNear (shot, knob->getValueLabel().getScreenBounds(), labelColour, 40), 10);
        ++k;
    }

    // Check box (off), name and help button: their pictures over the background.
    EXPECT_EQ (editor->getSmartResynthCheckBox().getBounds(), juce::Rectangle<int> (40, 282, 20, 20));
    EXPECT_LT (meanDistanceToPicture (shot, decode (BinaryData::checkbox_unchecked_png, BinaryData::checkbox_unchecked_pngSize), { 40, 282 }), 6.0);
    EXPECT_GT (countDifferentFromBackground (shot, { 40, 282, 20, 20 }), 10);

    // The mode switch under the check box, in its colours: "Refined", the default, selected.
    auto& modeSwitch = editor->getSeparationModeSwitch();
    EXPECT_EQ (modeSwitch.getBounds(), juce::Rectangle<int> (40, 310, 88, 20));
    ASSERT_EQ (modeSwitch.getNumSegments(), 2);
    const auto refined = modeSwitch.getSegmentBounds (1) + modeSwitch.getPosition();
    const auto classic = modeSwitch.getSegmentBounds (0) + modeSwitch.getPosition();
    EXPECT_GT (GuiTest::countPixelsNear (shot, refined, SegmentedSwitch::selectedColour, 12), refined.getWidth() * refined.getHeight() / 2);
    EXPECT_GT (GuiTest::countPixelsNear (shot, refined, SegmentedSwitch::selectedTextColour, 60), 15) << "the name";
    EXPECT_GT (GuiTest::countPixelsNear (shot, classic, SegmentedSwitch::panelColour, 12), classic.getWidth() * classic.getHeight() / 2);
    EXPECT_GT (GuiTest::countPixelsNear (shot, classic, SegmentedSwitch::textColour, 60), 15) << "the name";

    EXPECT_EQ (editor->getPlugNameComponent().getBounds(), juce::Rectangle<int> (169, 491, 119, 14));
    EXPECT_LT (meanDistanceToPicture (shot, decode (BinaryData::plugname_png, BinaryData::plugname_pngSize), { 169, 491 }), 6.0);
    EXPECT_GT (countDifferentFromBackground (shot, { 169, 491, 119, 14 }), 30);

    EXPECT_EQ (editor->getHelpButton().getBounds(), juce::Rectangle<int> (422, 490, 20, 20));
    EXPECT_LT (meanDistanceToPicture (shot, decode (BinaryData::help_button_png, BinaryData::help_button_pngSize), { 422, 490 }), 6.0);
    EXPECT_GT (countDifferentFromBackground (shot, { 422, 490, 20, 20 }), 10);

    // The preset box in the footer, left of the name: the names' colour on the panel's.
    const juce::Rectangle<int> presetArea (14, 489, 140, 22);
    EXPECT_EQ (editor->getPresetBox().getBounds(), presetArea);
    EXPECT_EQ (editor->getPresetBox().getText(), "Default");
    EXPECT_GT (GuiTest::countPixelsNear (shot, presetArea, juce::Colour (0xffb4b4e0), 40), 20) << "preset name";
    EXPECT_GT (GuiTest::countPixelsNear (shot, presetArea, juce::Colour (0xff171733), 6), 1000) << "preset box";

    // The version text "7.0.0" in grey, right edge 48 and bottom edge 7 pixels from the window's.
    const juce::Rectangle<int> versionArea (456 - 48 - 40, 520 - 7 - 18, 40, 18);
    EXPECT_GT (GuiTest::countPixelsNear (shot, versionArea, labelColour, 30), 10);
    EXPECT_GT (countDifferentFromBackground (shot, versionArea), 10);
    EXPECT_EQ (GuiTest::countPixelsNear (shot, { 456 - 48 + 1, 520 - 7 - 18, 30, 18 }, labelColour, 30),
               GuiTest::countPixelsNear (background, { 456 - 48 + 1, 520 - 7 - 18, 30, 18 }, labelColour, 30))
        << "nothing of the version text right of its edge";

    // The spectrum: the three curve colours.
    EXPECT_GT (countCurvePixels (shot, ketraColour), 100) << "ketra curve";
    EXPECT_GT (countCurvePixels (shot, harmonicColour), 100) << "harmonic curve";
    EXPECT_GT (countCurvePixels (shot, outColour), 100) << "output curve";
    EXPECT_GT (GuiTest::countPixelsNear (shot, { 36, 0, 28, 42 }, ketraColour, 40), 10) << "legend";
}

TEST_F (EditorWindow, MixFromTheHostMovesTheKnobAndFadesACurve)
{
    playFor (800);

    struct Case
    {
        float mix;
        const char* label;
        bool ketraShown, harmonicShown;
    };

    const Case cases[] = {
        { 100.0f, "100 %", true, false },
        { -100.0f, "-100 %", false, true },
        { 37.5f, "38 %", true, true },
        { 0.0f, "0 %", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        setParamAsHost ("harmoKetraMix", c.mix);
        EXPECT_NEAR (editor->getMixSlider().getSlider().getValue(), c.mix, 1.0e-4);
        EXPECT_EQ (editor->getMixSlider().getValueLabel().getText(), juce::String (c.label));

        playFor (300);
        const auto shot = screenshot ("editor-mix-" + juce::String (c.mix) + ".png");
        const int ketra = countCurvePixels (shot, ketraColour);
        const int harmonic = countCurvePixels (shot, harmonicColour);

        if (c.ketraShown)
            EXPECT_GT (ketra, 100);
        else
            EXPECT_LT (ketra, 5);

        if (c.harmonicShown)
            EXPECT_GT (harmonic, 100);
        else
            EXPECT_LT (harmonic, 5);
    }

    // From another thread as well: the knob follows once the message loop has run.
    std::thread automation ([this] { setParamAsHost ("harmoKetraMix", -25.0f); });
    automation.join();
    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return editor->getMixSlider().getValueLabel().getText() == "-25 %"; }, 2000));
}

// A click opens the preset menu, one item per preset; picking one sets the knobs and the box
// shows its name; when the host moves a parameter away, the box shows a dash.
TEST_F (EditorWindow, PresetMenuLoadsAPresetAndTheBoxFollowsTheParameters)
{
    auto& box = editor->getPresetBox();
    const auto modal = [] { return juce::Component::getCurrentlyModalComponent(); };
    GuiTest::click (box, box.getLocalBounds().getCentre(), GuiTest::nextEventTime());
    ASSERT_TRUE (GuiTest::pumpUntil ([&] { return modal() != nullptr; }, 10000)) << "no menu";
    playFor (300);
    auto* menu = modal();
    ASSERT_NE (menu, nullptr);

    const auto open = screenshot ("editor-preset-menu.png");
    ASSERT_EQ ((size_t) menu->getNumChildComponents(), factoryPresets().size());
    const auto menuArea = menu->getScreenBounds();
    EXPECT_GE (menuArea.getWidth(), box.getWidth());
    EXPECT_GT (GuiTest::countPixelsNear (open, menuArea, juce::Colour (0xff19193b), 12), menuArea.getWidth() * menuArea.getHeight() / 2)
        << "the menu's panel";
    EXPECT_GT (GuiTest::countPixelsNear (open, menuArea, juce::Colour (0xffd1d8df), 60), 100) << "the names";

    const auto denoise = (int) *findFactoryPreset ("De-noise tonal");
    ASSERT_TRUE (GuiTest::press (*menu->getChildComponent (denoise)));
    // The menu reports the pick from the message loop once it has closed.
    ASSERT_TRUE (GuiTest::pumpUntil ([&] { return modal() == nullptr && processor.getCurrentProgram() == denoise; }, 10000))
        << "nothing picked";

    EXPECT_EQ (editor->getThresholdSlider().getValueLabel().getText(), "-80.0 dB");
    EXPECT_EQ (editor->getMixSlider().getValueLabel().getText(), "-100 %");
    EXPECT_EQ (box.getText(), "De-noise tonal");
    EXPECT_EQ (processor.getCurrentProgram(), denoise);

    setParamAsHost ("harmoKetraMix", 0.0f);
    playFor (200);
    EXPECT_EQ (box.getSelectedId(), 0);
    const auto none = screenshot ("editor-preset-none.png");
    const auto text = box.getScreenBounds().withTrimmedRight (30).reduced (4);
    EXPECT_GT (GuiTest::countPixelsNear (none, text, juce::Colour (0xff171733), 6), text.getWidth() * text.getHeight() * 8 / 10)
        << "no name";
    EXPECT_LT (GuiTest::countPixelsNear (none, text, juce::Colour (0xffb4b4e0), 40), 3) << "the dash is dimmed";
    EXPECT_GT (text.getWidth() * text.getHeight() - GuiTest::countPixelsNear (none, text, juce::Colour (0xff171733), 6), 3)
        << "a dash";
}

TEST_F (EditorWindow, ClickOnTheCheckBoxFlipsSmartResynth)
{
    auto& box = editor->getSmartResynthCheckBox();
    ASSERT_FALSE (param ("smartResynth").getValue() > 0.5f);

    GuiTest::click (box, { 10, 10 }, GuiTest::nextEventTime());
    EXPECT_TRUE (param ("smartResynth").getValue() > 0.5f);
    EXPECT_TRUE (box.getToggleState());

    playFor (200);
    const auto shot = screenshot ("editor-smart-on.png");
    EXPECT_LT (meanDistanceToPicture (shot, decode (BinaryData::checkbox_checked_png, BinaryData::checkbox_checked_pngSize), { 40, 282 }), 6.0);

    GuiTest::click (box, { 10, 10 }, GuiTest::nextEventTime());
    EXPECT_FALSE (param ("smartResynth").getValue() > 0.5f);
    EXPECT_FALSE (box.getToggleState());

    // And the other way: the host switches it on.
    setParamAsHost ("smartResynth", 1.0f);
    EXPECT_TRUE (box.getToggleState());
}

// The switch shows the parameter's choices as the host names them; a click on the other one
// sets the parameter in one gesture, which the host hears; the host's changes show on it.
TEST_F (EditorWindow, ModeSwitchSetsTheSeparationModeAndTheHostHearsIt)
{
    struct HostListener : juce::AudioProcessorListener
    {
        explicit HostListener (int index) : parameterIndex (index) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes += i == parameterIndex; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += i == parameterIndex; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += i == parameterIndex; }
        const int parameterIndex;
        int changes = 0, begins = 0, ends = 0;
    };

    auto& modeSwitch = editor->getSeparationModeSwitch();
    const auto row = *findParameter ("separationMode");
    juce::StringArray choices;
    for (size_t i = 0; i < row.numChoices; ++i)
        choices.add (juce::String (row.choices[i].data(), row.choices[i].size()));
    EXPECT_EQ (modeSwitch.getSegments(), choices);
    ASSERT_EQ (modeSwitch.getSegments(), (juce::StringArray { "Classic", "Refined" }));
    EXPECT_EQ (modeSwitch.getSelectedIndex(), (int) SeparationMode::refined);

    HostListener host (param ("separationMode").getParameterIndex());
    processor.addListener (&host);
    const auto modeNow = [this] { return processor.getParameterValues().separationMode; };

    GuiTest::click (modeSwitch, modeSwitch.getSegmentBounds ((int) SeparationMode::classic).getCentre(), GuiTest::nextEventTime());
    EXPECT_EQ (modeNow(), SeparationMode::classic);
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    playFor (200);
    const auto shot = screenshot ("editor-mode-classic.png");
    const auto classic = modeSwitch.getSegmentBounds ((int) SeparationMode::classic) + modeSwitch.getPosition();
    EXPECT_GT (GuiTest::countPixelsNear (shot, classic, SegmentedSwitch::selectedColour, 12), classic.getWidth() * classic.getHeight() / 2);

    // Clicked again, the selected choice changes nothing.
    GuiTest::click (modeSwitch, modeSwitch.getSegmentBounds ((int) SeparationMode::classic).getCentre(), GuiTest::nextEventTime());
    EXPECT_EQ (host.changes, 1);
    EXPECT_EQ (host.begins, 1);

    GuiTest::click (modeSwitch, modeSwitch.getSegmentBounds ((int) SeparationMode::refined).getCentre(), GuiTest::nextEventTime());
    EXPECT_EQ (modeNow(), SeparationMode::refined);
    EXPECT_EQ (host.changes, 2);
    EXPECT_EQ (host.ends, 2);
    processor.removeListener (&host);

    // The host automates it from its own thread: the switch follows on the message thread.
    std::thread automation ([this] { setParamAsHost ("separationMode", (float) SeparationMode::classic); });
    automation.join();
    EXPECT_TRUE (GuiTest::pumpUntil ([&] { return modeSwitch.getSelectedIndex() == (int) SeparationMode::classic; }, 2000));
}

// The switch's tooltip says what each mode does, on lines of their own, whole inside the window.
TEST_F (EditorWindow, ModeTooltipShowsWholeInsideTheWindow)
{
    auto& modeSwitch = editor->getSeparationModeSwitch();
    const auto tip = modeSwitch.getTooltip();
    for (const char* words : { "Separation Mode", "Classic:", "Refined:", "Wet Freq", "4 hops more latency" })
        EXPECT_TRUE (tip.contains (words)) << words;

    auto* tooltip = findTooltipWindow();
    ASSERT_NE (tooltip, nullptr);
    ASSERT_TRUE (restPointerOn (modeSwitch));
    ASSERT_TRUE (GuiTest::pumpUntil ([tooltip] { return tooltip->isVisible(); }, 3000));
    GuiTest::pumpMessages (100);
    const auto pointer = juce::Desktop::getMousePosition();

    // As large as its text needs (nothing cut off), inside the window, off the pointer.
    const auto tipArea = tooltip->getScreenBounds();
    const auto needed = editor->getLookAndFeel().getTooltipBounds (tip, pointer, { 0, 0, 10000, 10000 });
    EXPECT_EQ (tipArea.getWidth(), needed.getWidth());
    EXPECT_EQ (tipArea.getHeight(), needed.getHeight());
    EXPECT_TRUE (editor->getScreenBounds().contains (tipArea)) << tipArea.toString();
    EXPECT_FALSE (tipArea.contains (pointer));
    EXPECT_FALSE (tipArea.intersects (editor->getSpectrumComponent().getScreenBounds())) << "OpenGL would draw over it";

    // One band of text per line of the tip.
    const auto shot = screenshot ("editor-mode-tooltip.png");
    int bands = 0;
    bool inBand = false;
    for (int y = tipArea.getY() + 3; y < tipArea.getBottom() - 3; ++y)
    {
        const bool ink = GuiTest::countPixelsNear (shot, { tipArea.getX() + 3, y, tipArea.getWidth() - 6, 1 }, juce::Colour (0xffd1d8df), 60) > 0;
        bands += ink && ! inBand;
        inBand = ink;
    }
    EXPECT_EQ (bands, juce::StringArray::fromLines (tip).size());

    juce::Desktop::setMousePosition ({ 700, 700 });
    GuiTest::pumpMessages (200);
}

// Put on the desktop by itself, the editor's window carries the product's name as people write it.
TEST_F (EditorWindow, OwnWindowIsTitledWithTheProductName)
{
    EXPECT_EQ (editor->getName(), "Vorn Ketra");
    const auto names = GuiTest::topLevelWindowNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "Vorn Ketra"), names.end()) << names.size() << " windows";
    EXPECT_EQ (processor.getName(), "Vorn_Ketra") << "what hosts and bundles use stays";
}

TEST_F (EditorWindow, HelpTooltipShowsAfterTheMouseRests)
{
    auto& help = editor->getHelpButton();
    EXPECT_EQ (help.getTooltip(), "Help - Display Help");

    auto* tooltip = findTooltipWindow();
    ASSERT_NE (tooltip, nullptr) << "the tooltip window is a child of the editor";

    ASSERT_TRUE (restPointerOn (help));
    ASSERT_TRUE (help.isMouseOverButton());
    const auto pointer = juce::Desktop::getMousePosition();

    GuiTest::pumpMessages (400);
    EXPECT_FALSE (tooltip->isVisible()) << "not before the mouse has rested 500 ms";

    EXPECT_TRUE (GuiTest::pumpUntil ([tooltip] { return tooltip->isVisible(); }, 2000));
    GuiTest::pumpMessages (100);

    // Bottom-right corner: the tip opens to the left of and above the pointer, in our colours.
    const auto tipArea = tooltip->getScreenBounds();
    EXPECT_LT (tipArea.getRight(), pointer.x);
    EXPECT_LT (tipArea.getBottom(), pointer.y);

    const auto shot = screenshot ("editor-tooltip.png");
    EXPECT_GT (GuiTest::countPixelsNear (shot, tipArea.reduced (3), juce::Colour (0xff19193b), 2), tipArea.getWidth() * 4);
    EXPECT_GT (GuiTest::countPixelsNear (shot, tipArea.reduced (3), juce::Colour (0xffd1d8df), 40), 20);
    EXPECT_LT (meanDistanceToPicture (shot, decode (BinaryData::help_button_over_png, BinaryData::help_button_over_pngSize), { 422, 490 }), 6.0)
        << "the hover picture";

    juce::Desktop::setMousePosition ({ 700, 700 });
    GuiTest::pumpMessages (200);
}

TEST_F (EditorWindow, KeepsItsSizeWhateverTheHostAsks)
{
    editor->setSize (600, 600);
    EXPECT_EQ (editor->getWidth(), 456);
    EXPECT_EQ (editor->getHeight(), 520);

    // A scale factor changes the size on screen, not the layout.
    editor->setScaleFactor (2.0f);
    EXPECT_EQ (editor->getBoundsInParent().getWidth(), 912);
    EXPECT_EQ (editor->getBoundsInParent().getHeight(), 1040);
    editor->setSize (600, 600);
    EXPECT_EQ (editor->getWidth(), 456);
    EXPECT_EQ (editor->getHeight(), 520);
    EXPECT_EQ (editor->getMixSlider().getBounds(), juce::Rectangle<int> (150, 338, 72, 117));
}

TEST_F (EditorWindow, NewSampleRateRetunesTheOpenDisplay)
{
    EXPECT_NEAR (editor->getSpectrum().getHAxis().maxValue, 22050.0f, 1.0f);

    // The host prepares from a thread of its own; the display follows on the message thread.
    std::thread preparer ([this] { processor.prepareToPlay (96000.0, 512); });
    preparer.join();
    EXPECT_NEAR (editor->getSpectrum().getHAxis().maxValue, 22050.0f, 1.0f) << "not on the preparing thread";

    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return std::abs (editor->getSpectrum().getHAxis().maxValue - 48000.0f) < 1.0f; }, 2000));
}

TEST_F (EditorWindow, HelpButtonHandsTheWrittenManualToTheDesktopOpener)
{
    // A stand-in for the desktop's xdg-open, found first on the PATH, that records its arguments.
    const auto folder = GuiTest::getOutputFolder().getChildFile ("fake-desktop");
    folder.deleteRecursively();
    folder.createDirectory();
    const auto argsFile = folder.getChildFile ("args.txt");
    const auto opener = folder.getChildFile ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile.getFullPathName() + "'\n",
                            false, false, "\n");
    opener.setExecutePermission (true);

    const juce::String savedPath (getenv ("PATH"));
    setenv ("PATH", (folder.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);

    // Two clicks: the same file, with a name a person can read, in the process's own folder.
    juce::StringArray opened;
    for (int click = 0; click < 2; ++click)
    {
        argsFile.deleteFile();
        GuiTest::click (editor->getHelpButton(), { 10, 10 }, GuiTest::nextEventTime());

        // The script's file exists as soon as the shell opens it, before it is written.
        juce::StringArray args;
        const bool written = GuiTest::pumpUntil ([&argsFile, &args]
        {
            args.clear();
            args.addLines (argsFile.loadFileAsString());
            args.removeEmptyStrings();
            return args.size() >= 2;
        }, 3000);
        if (! written)
            break;

        EXPECT_EQ (args.size(), 2);
        EXPECT_EQ (args[0], "1") << "one argument";
        opened.add (args[1]);
    }
    setenv ("PATH", savedPath.toRawUTF8(), 1);
    ASSERT_EQ (opened.size(), 2);
    EXPECT_EQ (opened[0], opened[1]);

    const juce::File manual (opened[0]);
    EXPECT_EQ (manual.getFileName(), "Vorn Ketra Manual.pdf");
    EXPECT_EQ (manual.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("vorn-ketra-" + juce::String ((int) getpid())));
    EXPECT_EQ (manual.getSize(), (juce::int64) BinaryData::Vorn_manual_pdfSize);

    // The opener succeeded: no warning box.
    GuiTest::pumpMessages (300);
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)), nullptr);
}

TEST_F (EditorWindow, KnobsShowTheParameterAndDoubleClicksRestoreTheirDefaults)
{
    struct Case
    {
        const char* paramID;
        RotarySliderWithValue& knob;
        float hostValue;
        const char* hostLabel;
        float defaultValue;
        const char* defaultLabel;
    };

    const Case cases[] = {
        { "threshold", editor->getThresholdSlider(), -40.0f, "-40.0 dB", -100.0f, "-100.0 dB" },
        { "harmoKetraMix", editor->getMixSlider(), 12.34f, "12 %", 0.0f, "0 %" },
        { "outGain", editor->getOutGainSlider(), -6.5f, "-6.5 dB", 0.0f, "0.0 dB" },
        { "wetFreq", editor->getWetFreqSlider(), 1268.75f, "1.27 kHz", 20.0f, "20 Hz" },
        { "wetGain", editor->getWetGainSlider(), 3.0f, "3.0 dB", 0.0f, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.paramID);
        setParamAsHost (c.paramID, c.hostValue);
        EXPECT_NEAR (c.knob.getSlider().getValue(), c.hostValue, 1.0e-3) << "the knob takes the parameter's finer step";
        EXPECT_EQ (c.knob.getValueLabel().getText(), juce::String (c.hostLabel));

        const auto t = GuiTest::nextEventTime();
        const auto centre = c.knob.getSlider().getLocalBounds().getCentre();
        GuiTest::click (c.knob.getSlider(), centre, t);
        GuiTest::click (c.knob.getSlider(), centre, t + 100);

        EXPECT_NEAR (param (c.paramID).convertFrom0to1 (param (c.paramID).getValue()), c.defaultValue, 1.0e-3);
        EXPECT_EQ (c.knob.getValueLabel().getText(), juce::String (c.defaultLabel));
    }
}

// Two instances with open windows, as in a session with the plug-in on two tracks: each window
// has a look of its own and the process-wide default stays the framework's, so closing one
// window changes nothing in the other. A closed window also stops the display analysis.
TEST_F (EditorWindow, EachWindowKeepsItsOwnLookWhenAnotherCloses)
{
    VornKetraAudioProcessor secondProcessor;
    secondProcessor.prepareToPlay (44100.0, 512);
    std::unique_ptr<VornKetraAudioProcessorEditor> second (
        dynamic_cast<VornKetraAudioProcessorEditor*> (secondProcessor.createEditorIfNeeded()));
    ASSERT_NE (second, nullptr);
    second->setTopLeftPosition (500, 0);
    second->addToDesktop (0);
    second->setVisible (true);
    GuiTest::pumpMessages (200);

    auto* defaultLook = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto* firstLook = dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel());
    ASSERT_NE (firstLook, nullptr);
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&second->getLookAndFeel()), nullptr);
    EXPECT_NE (&second->getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_EQ (dynamic_cast<CustomLookAndFeel*> (defaultLook), nullptr);
    EXPECT_EQ (&editor->getMixSlider().getLookAndFeel(), firstLook) << "the widgets inherit the window's look";

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    std::vector<float> a, b, c;
    secondProcessor.processBlock (block, midi);
    EXPECT_TRUE (secondProcessor.getBuffers (&a, &b, &c)) << "an open window gets spectra";

    secondProcessor.editorBeingDeleted (second.get());
    second.reset();
    GuiTest::pumpMessages (100);

    EXPECT_EQ (&editor->getLookAndFeel(), firstLook);
    EXPECT_EQ (&editor->getMixSlider().getLookAndFeel(), firstLook);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), defaultLook);
    editor->repaint();
    GuiTest::pumpMessages (100);

    secondProcessor.processBlock (block, midi);
    EXPECT_FALSE (secondProcessor.getBuffers (&a, &b, &c)) << "no analysis once the window is closed";
}

// The editor's knobs, a host's text API and the command line read a typed text as the same value.
TEST_F (EditorWindow, KnobsHostAndCommandLineReadTypedTextsAlike)
{
    std::set<std::string> covered;
    for (const auto& c : typedCases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " \"" << c.text << "\"");
        const auto row = findParameter (c.id);
        ASSERT_TRUE (row.has_value());
        covered.insert (c.id);
        // A start value that no case expects: text that isn't a value must leave it there.
        const float start = row->legalValue (row->minValue + 0.37f * (row->maxValue - row->minValue));
        const float expected = c.value.value_or (start);

        // The host's text API.
        setParamAsHost (c.id, start);
        const float host = param (c.id).convertFrom0to1 (param (c.id).getValueForText (c.text));
        EXPECT_NEAR (host, expected, 1e-3f) << "host";

        // The editor's knob, where the parameter has one; its label then shows the host's text.
        if (auto* knob = knobFor (c.id))
        {
            setParamAsHost (c.id, start);
            GuiTest::pumpMessages (20);
            typeInto (*knob, c.text);
            EXPECT_NEAR (param (c.id).convertFrom0to1 (param (c.id).getValue()), expected, 1e-3f) << "editor";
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
