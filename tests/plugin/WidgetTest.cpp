// Widget logic: value labels and text entry, knob mapping and double clicks, the disabled
// veil, tooltip placement and look, the check box and the segmented switch bound to a
// parameter, the preset menu, the help button and the manual opener.
#include "GuiTestSupport.h"
#include "ParameterHost.h"

#include "BinaryData.h"
#include "engine/FactoryPresets.h"
#include "plugin/BitmapCheckBox.h"
#include "plugin/BitmapCheckBoxAttachment.h"
#include "plugin/CustomLookAndFeel.h"
#include "plugin/CustomRotarySlider.h"
#include "plugin/HelpButton.h"
#include "plugin/ManualFile.h"
#include "plugin/ManualOpener.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetBox.h"
#include "plugin/RotarySliderWithValue.h"
#include "plugin/SegmentedSwitch.h"
#include "plugin/SegmentedSwitchAttachment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vk;

namespace
{
// Mouse event times far enough apart that separate clicks never make a double click.
juce::int64 nextEventTime()
{
    static juce::int64 last = 0;
    last = juce::jmax (juce::Time::currentTimeMillis(), last + 2000);
    return last;
}

struct KnobSpec
{
    const char* id;
    SliderSize size;
};

// The knobs of the plug-in window.
const KnobSpec thresholdKnob { "threshold", SLIDER_SMALL };
const KnobSpec mixKnob { "harmoKetraMix", SLIDER_BIG };
const KnobSpec gainKnob { "outGain", SLIDER_SMALL };
const KnobSpec wetFreqKnob { "wetFreq", SLIDER_SMALL };

// A knob laid out as in the plug-in window, on screen.
class KnobOnScreen
{
public:
    explicit KnobOnScreen (const KnobSpec& spec) : knob (*findParameter (spec.id), spec.size)
    {
        window.setSize (200, 200);
        window.addAndMakeVisible (knob);
        knob.setBounds (10, 10, 72, spec.size == SLIDER_BIG ? 117 : 81);
        host = std::make_unique<GuiTest::DesktopHost> (window);
    }

    juce::Slider& slider() { return knob.getSlider(); }
    juce::String labelText() { return knob.getValueLabel().getText(); }

    // Opens the label's editor with a click, types the text and presses return.
    void type (const juce::String& text)
    {
        auto& label = knob.getValueLabel();
        GuiTest::click (label, label.getLocalBounds().getCentre(), nextEventTime());
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << "a single click opens the value for editing";
        editor->setText (text, true);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        GuiTest::pumpMessages (60);
    }

    void doubleClickKnob()
    {
        const auto t = nextEventTime();
        const auto centre = slider().getLocalBounds().getCentre();
        GuiTest::click (slider(), centre, t);
        GuiTest::click (slider(), centre, t + 100);
    }

    juce::Component window;
    RotarySliderWithValue knob;
    std::unique_ptr<GuiTest::DesktopHost> host;
};
} // namespace

//==============================================================================
TEST (ValueLabel, FollowsTheKnob)
{
    KnobOnScreen threshold (thresholdKnob);
    EXPECT_EQ (threshold.labelText(), "-100.0 dB") << "the default, before any parameter is attached";

    threshold.slider().setValue (-100.0, juce::sendNotificationSync);
    EXPECT_EQ (threshold.labelText(), "-100.0 dB");

    KnobOnScreen wetFreq (wetFreqKnob);
    EXPECT_EQ (wetFreq.labelText(), "20 Hz");
}

TEST (ValueLabel, TypedTextSetsTheKnobAsAHostReadsIt)
{
    struct Case
    {
        const char* name;
        KnobSpec spec;
        double startValue;
        const char* typed;
        double expectedValue;
        const char* expectedLabel;
    };

    const Case cases[] = {
        { "number with unit", thresholdKnob, -100.0, "-50 dB", -50.0, "-50.0 dB" },
        { "bare number", thresholdKnob, -100.0, "-50", -50.0, "-50.0 dB" },
        { "spaces around", thresholdKnob, -100.0, "   -30.24 dB  ", -30.24, "-30.2 dB" },
        { "above the range", gainKnob, 0.0, "99 dB", 12.0, "12.0 dB" },
        { "below the range", gainKnob, 0.0, "-40", -12.0, "-12.0 dB" },
        { "not a number leaves the value", mixKnob, 40.0, "hello", 40.0, "40 %" },
        { "not a number leaves a frequency", wetFreqKnob, 1000.0, "abc", 1000.0, "1.00 kHz" },
        { "kilohertz", wetFreqKnob, 20.0, "1.2 kHz", 1200.0, "1.20 kHz" },
        { "k", wetFreqKnob, 20.0, "1.2k", 1200.0, "1.20 kHz" },
        { "wrong unit leaves the value", wetFreqKnob, 300.0, "1.2 dB", 300.0, "300 Hz" },
        { "snapped to the step", wetFreqKnob, 20.0, "1268.754 Hz", 1268.75, "1.27 kHz" },
        { "empty text", mixKnob, 40.0, "", 40.0, "40 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobOnScreen knob (c.spec);
        knob.slider().setValue (c.startValue, juce::sendNotificationSync);

        knob.type (c.typed);

        EXPECT_NEAR (knob.slider().getValue(), c.expectedValue, 1.0e-4);
        EXPECT_EQ (knob.labelText(), juce::String (c.expectedLabel));
    }
}

//==============================================================================
TEST (Knob, PowerLawMappingPutsTheSkewedMiddleAtHalfTravel)
{
    CustomRotarySlider knob (SLIDER_SMALL);
    knob.setRange (20.0, 20000.0, 1.0);
    knob.setSkew (0.25);

    struct Case
    {
        double value, proportion;
    };

    // p = ((v - 20) / 19980) ^ 0.25
    const Case cases[] = { { 20.0, 0.0 }, { 1268.75, 0.5 }, { 20000.0, 1.0 }, { 20.0 + 19980.0 / 16.0 / 16.0, 0.25 } };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (knob.valueToProportionOfLength (c.value), c.proportion, 1.0e-9) << c.value;
        EXPECT_NEAR (knob.proportionOfLengthToValue (c.proportion), c.value, 1.0e-6) << c.proportion;
    }

    // Outside the range the mapping stays at its ends instead of producing NaN.
    EXPECT_EQ (knob.valueToProportionOfLength (5.0), 0.0);
    EXPECT_EQ (knob.valueToProportionOfLength (1.0e6), 1.0);

    knob.setSkew (0.0);
    EXPECT_NEAR (knob.valueToProportionOfLength (10010.0), 0.5, 1.0e-9) << "a non-positive skew is linear";
}

TEST (Knob, SizesItselfToItsKnobSize)
{
    CustomRotarySlider small (SLIDER_SMALL), big (SLIDER_BIG);
    small.setBounds (0, 0, 100, 100);
    big.setBounds (0, 0, 10, 10);
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 36, 36));
    EXPECT_EQ (big.getBounds(), juce::Rectangle<int> (0, 0, 72, 72));
}

TEST (Knob, LayoutCentresKnobAndLabel)
{
    KnobOnScreen small (thresholdKnob), big (mixKnob);
    EXPECT_EQ (small.slider().getBounds(), juce::Rectangle<int> (18, 0, 36, 36));
    EXPECT_EQ (small.knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 61, 72, 20));
    EXPECT_EQ (big.slider().getBounds(), juce::Rectangle<int> (0, 0, 72, 72));
    EXPECT_EQ (big.knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 97, 72, 20));
}

TEST (Knob, DoubleClickRestoresTheDefault)
{
    struct Case
    {
        const char* name;
        KnobSpec spec;
        double otherValue;
        const char* defaultLabel;
    };

    const Case cases[] = {
        { "threshold", thresholdKnob, -20.0, "-100.0 dB" },
        { "mix", mixKnob, 75.0, "0 %" },
        { "wet frequency", wetFreqKnob, 5000.0, "20 Hz" },
        { "gain", gainKnob, -6.0, "0.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KnobOnScreen knob (c.spec);

        knob.slider().setValue (c.otherValue, juce::sendNotificationSync);
        knob.doubleClickKnob();
        EXPECT_NEAR (knob.slider().getValue(), findParameter (c.spec.id)->defaultValue, 1.0e-9) << "double click on the knob";
        EXPECT_EQ (knob.labelText(), juce::String (c.defaultLabel));

        // The space around the knob (not the label) restores it too.
        knob.slider().setValue (c.otherValue, juce::sendNotificationSync);
        const auto t = nextEventTime();
        const juce::Point<int> besideKnob { 2, 2 };
        GuiTest::click (knob.knob, besideKnob, t);
        GuiTest::click (knob.knob, besideKnob, t + 100);
        EXPECT_NEAR (knob.slider().getValue(), findParameter (c.spec.id)->defaultValue, 1.0e-9) << "double click beside the knob";
    }
}

TEST (Knob, DisabledKnobIgnoresDoubleClicksAndIsVeiled)
{
    KnobOnScreen knob (thresholdKnob);
    knob.slider().setValue (-20.0, juce::sendNotificationSync);

    const auto enabledLook = knob.slider().createComponentSnapshot (knob.slider().getLocalBounds());

    knob.slider().setEnabled (false);
    knob.doubleClickKnob();
    EXPECT_NEAR (knob.slider().getValue(), -20.0, 1.0e-9);

    const auto t = nextEventTime();
    GuiTest::click (knob.knob, { 2, 2 }, t);
    GuiTest::click (knob.knob, { 2, 2 }, t + 100);
    EXPECT_NEAR (knob.slider().getValue(), -20.0, 1.0e-9) << "the wrapper asks the knob whether it is enabled";

    const auto disabledLook = knob.slider().createComponentSnapshot (knob.slider().getLocalBounds());

    // A transparent corner turns into the 0xbb black veil; the knob face darkens to about a
    // quarter of its brightness.
    const auto corner = disabledLook.getPixelAt (0, 0);
    EXPECT_EQ (enabledLook.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_NEAR (corner.getAlpha(), 0xbb, 2);
    EXPECT_LE (corner.getRed() + corner.getGreen() + corner.getBlue(), 3);

    const auto faceBefore = enabledLook.getPixelAt (18, 20);
    const auto faceAfter = disabledLook.getPixelAt (18, 20);
    ASSERT_GT (faceBefore.getAlpha(), 200) << "the knob picture covers the centre";
    EXPECT_NEAR (faceAfter.getBlue(), faceBefore.getBlue() * (1.0 - 0xbb / 255.0), 3.0);
}

//==============================================================================
TEST (Tooltip, OpensAwayFromThePointerTowardsTheMiddle)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Help - Display Help";
    const juce::Rectangle<int> window (0, 0, 456, 520);

    struct Case
    {
        const char* name;
        juce::Point<int> mouse;
        juce::Rectangle<int> parent;
        bool left, above;
    };

    const Case cases[] = {
        { "top left quarter", { 40, 30 }, window, false, false },
        { "right half", { 400, 30 }, window, true, false },
        { "bottom half", { 40, 480 }, window, false, true },
        { "help button corner", { 432, 500 }, window, true, true },
        { "exact centre counts as left and top", { 228, 260 }, window, false, false },
        { "offset parent, just past its centre", { 329, 461 }, { 100, 200, 456, 520 }, true, true },
    };

    const float textWidth = juce::Font (16.0f).getStringWidthFloat (tip);
    const float textHeight = juce::Font (16.0f).getHeight();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = lookAndFeel.getTooltipBounds (tip, c.mouse, c.parent);

        EXPECT_NEAR (r.getWidth(), textWidth + 24.0f, 2.0f);
        EXPECT_NEAR (r.getHeight(), textHeight + 20.0f, 2.0f);
        EXPECT_TRUE (c.parent.contains (r));

        if (c.left)
            EXPECT_EQ (r.getRight(), c.mouse.x - 12);
        else
            EXPECT_EQ (r.getX(), c.mouse.x + 24);

        if (c.above)
            EXPECT_EQ (r.getBottom(), c.mouse.y - 6);
        else
            EXPECT_EQ (r.getY(), c.mouse.y + 6);
    }
}

TEST (Tooltip, StaysInsideItsParentArea)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Wet Limit Frequency - Signal is untouched before";

    // Opening to the right would spill over the right edge: it is pushed back in.
    const juce::Rectangle<int> narrow (0, 0, 400, 300);
    const auto pushed = lookAndFeel.getTooltipBounds (tip, { 150, 20 }, narrow);
    EXPECT_EQ (pushed.getRight(), 400);
    EXPECT_TRUE (narrow.contains (pushed));

    // An area smaller than the tip: cut to the area, at its origin.
    const juce::Rectangle<int> tiny (10, 20, 60, 30);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 65, 45 }, tiny), tiny);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 11, 21 }, tiny), tiny);

    // An empty tip still gives a small, valid box.
    const auto empty = lookAndFeel.getTooltipBounds ({}, { 40, 30 }, narrow);
    EXPECT_GE (empty.getWidth(), 24);
    EXPECT_TRUE (narrow.contains (empty));
}

TEST (Tooltip, DrawsDarkPanelGreyBorderLightText)
{
    CustomLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 220, 40, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Help - Display Help", 220, 40);
    }

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (1, 20), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (219, 39), juce::Colour (0xff565667));
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colour (0xff19193b));
    EXPECT_EQ (image.getPixelAt (216, 36), juce::Colour (0xff19193b));
    EXPECT_GT (GuiTest::countPixelsNear (image, { 20, 8, 180, 24 }, juce::Colour (0xffd1d8df), 40), 20);
}

// With an area set (the editor leaves out its OpenGL spectrum, which would hide a tip), tips
// open towards the middle of that area and stay inside it.
TEST (Tooltip, KeepsToTheAreaItIsGiven)
{
    CustomLookAndFeel lookAndFeel;
    const juce::Rectangle<int> window (0, 0, 456, 520);
    const juce::Rectangle<int> controls (0, 236, 456, 284);
    const juce::String tall = "1\n2\n3\n4\n5\n6\n7\n8";
    const juce::String wide = "Wet Limit Frequency - Signal is untouched before";

    struct Case
    {
        const char* name;
        juce::String tip;
        juce::Point<int> mouse;
        bool below;
    };

    // Pointer below the window's middle but above the controls' middle: the tip opens below it.
    const Case cases[] = {
        { "tall tip under the spectrum", tall, { 84, 320 }, true },
        { "tall tip low in the controls", tall, { 84, 480 }, false },
        { "short tip right at the spectrum's edge", wide, { 300, 240 }, true },
        { "pointer over the spectrum", wide, { 300, 100 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lookAndFeel.setTooltipArea (controls);
        const auto r = lookAndFeel.getTooltipBounds (c.tip, c.mouse, window);
        lookAndFeel.setTooltipArea ({});
        const auto unrestricted = lookAndFeel.getTooltipBounds (c.tip, c.mouse, window);

        EXPECT_TRUE (controls.contains (r)) << r.toString();
        EXPECT_EQ (r.getWidth(), unrestricted.getWidth());
        EXPECT_EQ (r.getHeight(), unrestricted.getHeight()) << "nothing cut off";
        if (c.below)
            EXPECT_GE (r.getY(), c.mouse.y);
        else
            EXPECT_LT (r.getBottom(), c.mouse.y);
    }

    // An area outside the window's leaves the whole window.
    lookAndFeel.setTooltipArea ({ 600, 0, 100, 100 });
    EXPECT_TRUE (window.contains (lookAndFeel.getTooltipBounds (wide, { 40, 30 }, window)));
}

// A tip of several lines is as wide as its widest line and as tall as all of them, and draws
// each line, left-aligned, on a line of its own.
TEST (Tooltip, BreaksLinesWhereTheTextDoes)
{
    CustomLookAndFeel lookAndFeel;
    const juce::String tip = "Mode\nThe widest line of this tip\nEnd";
    const juce::Font font (CustomLookAndFeel::tooltipFontHeight);

    const auto r = lookAndFeel.getTooltipBounds (tip, { 40, 30 }, { 0, 0, 456, 520 });
    EXPECT_NEAR (r.getWidth(), font.getStringWidthFloat ("The widest line of this tip") + 24.0f, 2.0f);
    EXPECT_NEAR (r.getHeight(), 3.0f * font.getHeight() + 20.0f, 3.0f);

    juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, tip, r.getWidth(), r.getHeight());
    }

    // Rows and columns with text, inside the border.
    const juce::Colour text (0xffd1d8df);
    const auto inked = [&] (int x, int y) { return GuiTest::colourDistance (image.getPixelAt (x, y), text) <= 60; };
    std::vector<juce::Range<int>> lines;
    int left = image.getWidth(), right = 0;
    for (int y = 2; y < image.getHeight() - 2; ++y)
    {
        bool any = false;
        for (int x = 2; x < image.getWidth() - 2; ++x)
            if (inked (x, y))
            {
                any = true;
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
        if (any && ! lines.empty() && lines.back().getEnd() >= y - 1)
            lines.back().setEnd (y + 1);
        else if (any)
            lines.emplace_back (y, y + 1);
    }
    EXPECT_EQ (lines.size(), 3u);
    EXPECT_NEAR (left, 12, 2) << "the block's left edge";
    EXPECT_NEAR (right, image.getWidth() - 12, 3) << "the widest line reaches the right margin";

    // "Mode" and "End" start at the block's left edge, like the widest line.
    for (const auto& line : lines)
    {
        int first = image.getWidth();
        for (int y = line.getStart(); y < line.getEnd(); ++y)
            for (int x = 2; x < first; ++x)
                if (inked (x, y))
                    first = x;
        EXPECT_NEAR (first, left, 2);
    }
}

//==============================================================================
namespace
{
// A check box with plain-colour pictures bound to the "smartResynth" switch, on screen.
class CheckBoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        box.uncheckedImage = solid (juce::Colours::red);
        box.checkedImage = solid (juce::Colours::green);
        window.setSize (100, 100);
        window.addAndMakeVisible (box);
        box.setBounds (40, 40, 20, 20);
        host = std::make_unique<GuiTest::DesktopHost> (window);
    }

    void TearDown() override
    {
        attachment.reset();
        host.reset();
    }

    static juce::Image solid (juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, 20, 20, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    void attach() { attachment = std::make_unique<BitmapCheckBoxAttachment> (host_.parameters, "smartResynth", box); }
    juce::RangedAudioParameter& param() { return *host_.parameters.getParameter ("smartResynth"); }
    void setParam (bool on) { param().setValueNotifyingHost (on ? 1.0f : 0.0f); }
    bool paramIsOn() { return param().getValue() > 0.5f; }
    void clickBox() { GuiTest::click (box, { 10, 10 }, nextEventTime()); }

    juce::Colour shownColour() { return box.createComponentSnapshot (box.getLocalBounds()).getPixelAt (10, 10); }

    ParameterHost host_;
    juce::Component window;
    BitmapCheckBox box;
    std::unique_ptr<BitmapCheckBoxAttachment> attachment;
    std::unique_ptr<GuiTest::DesktopHost> host;
};
} // namespace

TEST_F (CheckBoxFixture, StartsFromTheParameter)
{
    setParam (true);
    attach();
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (shownColour(), juce::Colours::green);
}

TEST_F (CheckBoxFixture, ClickFlipsBoxAndParameter)
{
    setParam (true);
    attach();

    clickBox();
    EXPECT_FALSE (box.getToggleState());
    EXPECT_FALSE (paramIsOn()) << "a click while the parameter is on turns it off";
    EXPECT_EQ (param().getValue(), 0.0f);
    EXPECT_EQ (shownColour(), juce::Colours::red);

    clickBox();
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (param().getValue(), 1.0f);
}

TEST_F (CheckBoxFixture, ParameterChangeOnTheMessageThreadShowsAtOnce)
{
    attach();
    setParam (true);
    EXPECT_TRUE (box.getToggleState());
    setParam (false);
    EXPECT_FALSE (box.getToggleState());
}

TEST_F (CheckBoxFixture, ParameterChangeFromAnotherThreadReachesTheBoxOnTheMessageThread)
{
    attach();
    ASSERT_FALSE (box.getToggleState());

    // The host automates from its own thread. Until the message loop runs, the box must not
    // have been touched: that proves the change did not reach it on the other thread.
    std::thread automation ([this] { setParam (true); });
    automation.join();
    EXPECT_TRUE (paramIsOn());
    EXPECT_FALSE (box.getToggleState());

    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return box.getToggleState(); }, 2000));
    EXPECT_EQ (shownColour(), juce::Colours::green);

    // A burst of changes: the box ends on the last value.
    std::thread burst ([this]
    {
        for (int i = 0; i < 101; ++i)
            setParam (i % 2 == 0 ? false : true);
        setParam (false);
    });

    burst.join();
    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return ! box.getToggleState(); }, 2000));
    GuiTest::pumpMessages (50);
    EXPECT_FALSE (box.getToggleState());
}

TEST_F (CheckBoxFixture, AttachmentGoneBeforeItsPostedUpdateRuns)
{
    attach();
    std::thread automation ([this] { setParam (true); });
    automation.join();

    attachment.reset();
    GuiTest::pumpMessages (100);
    EXPECT_FALSE (box.getToggleState()) << "the cancelled update never reaches the box";

    clickBox();
    EXPECT_TRUE (paramIsOn()) << "the detached box no longer drives the parameter";
    EXPECT_TRUE (box.getToggleState());
}

//==============================================================================
namespace
{
// A segmented switch bound to the "bands" choice (Low, Mid, High; High by default), on screen;
// counts what a host hears.
class SwitchFixture : public ::testing::Test,
                      private juce::AudioProcessorListener
{
protected:
    void SetUp() override
    {
        window.setSize (200, 60);
        window.addAndMakeVisible (segments);
        segments.setBounds (20, 20, 150, 20);
        host = std::make_unique<GuiTest::DesktopHost> (window);
        host_.addListener (this);
    }

    void TearDown() override
    {
        attachment.reset();
        host_.removeListener (this);
        host.reset();
    }

    void attach() { attachment = std::make_unique<SegmentedSwitchAttachment> (param(), segments); }
    juce::RangedAudioParameter& param() { return *host_.parameters.getParameter ("bands"); }
    void setParam (int index) { param().setValueNotifyingHost (param().convertTo0to1 ((float) index)); }
    int paramIndex() { return juce::roundToInt (param().convertFrom0to1 (param().getValue())); }
    void clickSegment (int index) { GuiTest::click (segments, segments.getSegmentBounds (index).getCentre(), nextEventTime()); }

    // The fill at the segment's left edge, clear of its text and of the switch's outline.
    juce::Colour fillOf (int index)
    {
        const auto area = segments.getSegmentBounds (index);
        return segments.createComponentSnapshot (segments.getLocalBounds()).getPixelAt (area.getX() + 4, area.getCentreY());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    ParameterHost host_;
    juce::Component window;
    SegmentedSwitch segments;
    std::unique_ptr<SegmentedSwitchAttachment> attachment;
    std::unique_ptr<GuiTest::DesktopHost> host;
    int changes = 0, gestureBegins = 0, gestureEnds = 0;
};
} // namespace

TEST_F (SwitchFixture, ShowsTheParameterWithItsOwnValueTexts)
{
    setParam (1);
    attach();
    EXPECT_EQ (segments.getSegments(), (juce::StringArray { "Low", "Mid", "High" }));
    EXPECT_EQ (segments.getSelectedIndex(), 1);

    // Three equal segments that tile the switch.
    EXPECT_EQ (segments.getSegmentBounds (0), juce::Rectangle<int> (0, 0, 50, 20));
    EXPECT_EQ (segments.getSegmentBounds (2), juce::Rectangle<int> (100, 0, 50, 20));
    EXPECT_EQ (segments.getSegmentAt ({ 99, 10 }), 1);
    EXPECT_EQ (segments.getSegmentAt ({ 150, 10 }), -1);

    // The selected segment filled like a ticked box, the others like an empty one; each name in
    // its own segment, white on the selected one.
    EXPECT_EQ (fillOf (1), SegmentedSwitch::selectedColour);
    EXPECT_EQ (fillOf (0), SegmentedSwitch::panelColour);
    EXPECT_EQ (fillOf (2), SegmentedSwitch::panelColour);
    const auto look = segments.createComponentSnapshot (segments.getLocalBounds());
    EXPECT_GT (GuiTest::countPixelsNear (look, segments.getSegmentBounds (1), SegmentedSwitch::selectedTextColour, 60), 15);
    for (int i : { 0, 2 })
        EXPECT_GT (GuiTest::countPixelsNear (look, segments.getSegmentBounds (i), SegmentedSwitch::textColour, 60), 15) << i;
    EXPECT_EQ (GuiTest::countPixelsNear (look, segments.getSegmentBounds (0), SegmentedSwitch::selectedTextColour, 60), 0);
}

TEST_F (SwitchFixture, ClickOnAnotherSegmentSetsTheParameterInOneGesture)
{
    attach();
    ASSERT_EQ (segments.getSelectedIndex(), 2);

    struct Case
    {
        int clicked;
        int expectedIndex;
        int expectedChanges; // and gestures
    };

    // The selected segment clicked again changes nothing and tells the host nothing.
    const Case cases[] = { { 0, 0, 1 }, { 0, 0, 0 }, { 1, 1, 1 }, { 2, 2, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("click on segment " + std::to_string (c.clicked));
        changes = gestureBegins = gestureEnds = 0;
        clickSegment (c.clicked);
        EXPECT_EQ (paramIndex(), c.expectedIndex);
        EXPECT_EQ (segments.getSelectedIndex(), c.expectedIndex);
        EXPECT_EQ (changes, c.expectedChanges);
        EXPECT_EQ (gestureBegins, c.expectedChanges);
        EXPECT_EQ (gestureEnds, c.expectedChanges);
        EXPECT_EQ (fillOf (c.expectedIndex), SegmentedSwitch::selectedColour);
    }
}

TEST_F (SwitchFixture, ParameterChangeFromAnotherThreadReachesTheSwitchOnTheMessageThread)
{
    attach();
    setParam (0);
    EXPECT_EQ (segments.getSelectedIndex(), 0) << "on the message thread at once";

    // Until the message loop runs, the switch must not have been touched.
    std::thread automation ([this] { setParam (1); });
    automation.join();
    EXPECT_EQ (segments.getSelectedIndex(), 0);
    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return segments.getSelectedIndex() == 1; }, 2000));

    // A burst: the switch ends on the last value.
    std::thread burst ([this]
    {
        for (int i = 0; i < 100; ++i)
            setParam (i % 3);
        setParam (2);
    });
    burst.join();
    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return segments.getSelectedIndex() == 2; }, 2000));
    GuiTest::pumpMessages (50);
    EXPECT_EQ (segments.getSelectedIndex(), 2);
}

TEST_F (SwitchFixture, DetachedSwitchNeitherFollowsNorDrivesTheParameter)
{
    attach();
    std::thread automation ([this] { setParam (0); });
    automation.join();
    attachment.reset();
    GuiTest::pumpMessages (100);
    EXPECT_EQ (segments.getSelectedIndex(), 2) << "the cancelled update never reaches the switch";

    changes = 0;
    clickSegment (1);
    EXPECT_EQ (segments.getSelectedIndex(), 1);
    EXPECT_EQ (paramIndex(), 0);
    EXPECT_EQ (changes, 0);
}

//==============================================================================
namespace
{
// The preset box bound to a real processor, in the plug-in window's look, on screen; counts
// what the host hears.
class PresetBoxFixture : public ::testing::Test,
                         private juce::AudioProcessorListener
{
protected:
    void SetUp() override
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setSize (200, 60);
        window.addAndMakeVisible (box);
        box.setBounds (14, 19, 140, 22);
        host = std::make_unique<GuiTest::DesktopHost> (window);
        processor.addListener (this);
    }

    void TearDown() override
    {
        processor.removeListener (this);
        host.reset();
        window.setLookAndFeel (nullptr);
    }

    void setParam (const char* id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void expectPresetValues (size_t index)
    {
        const auto values = processor.getParameterValues();
        for (const auto& info : parameterTable())
            EXPECT_NEAR (info.get (values), info.get (factoryPresets()[index].values), 1e-3f) << info.id;
    }

    // The open menu: its window is modal while it shows.
    static juce::Component* openMenu() { return juce::Component::getCurrentlyModalComponent(); }

    // Opens the menu with a click and picks the item of that index.
    void pick (size_t index)
    {
        GuiTest::click (box, box.getLocalBounds().getCentre(), nextEventTime());
        ASSERT_TRUE (GuiTest::pumpUntil ([] { return openMenu() != nullptr; }, 2000)) << "no menu";
        auto* menu = openMenu();
        ASSERT_EQ ((size_t) menu->getNumChildComponents(), factoryPresets().size());
        const int before = programChanges;
        ASSERT_TRUE (GuiTest::press (*menu->getChildComponent ((int) index)));
        // The menu reports the pick from the message loop once it has closed.
        EXPECT_TRUE (GuiTest::pumpUntil ([&] { return openMenu() == nullptr && programChanges > before; }, 2000))
            << "nothing picked";
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }

    juce::ScopedJuceInitialiser_GUI juceInit;
    VornKetraAudioProcessor processor;
    CustomLookAndFeel lookAndFeel;
    juce::Component window;
    PresetBox box { processor };
    std::unique_ptr<GuiTest::DesktopHost> host;
    int changes = 0, gestures = 0, programChanges = 0;
};
} // namespace

TEST_F (PresetBoxFixture, ListsThePresetsAndShowsTheOneTheParametersMatch)
{
    ASSERT_EQ ((size_t) box.getNumItems(), factoryPresets().size());
    for (int i = 0; i < box.getNumItems(); ++i)
        EXPECT_EQ (box.getItemText (i).toStdString(), factoryPresets()[(size_t) i].name);

    // A new instance: the defaults, which is "Default".
    EXPECT_EQ (box.getText(), "Default");

    // Values the host sets show once the editor's timer refreshes the box.
    const auto& ketra = factoryPresets()[*findFactoryPreset ("Ketra only")].values;
    setParam ("harmoKetraMix", ketra.harmoKetraMix);
    EXPECT_EQ (box.getText(), "Default");
    box.refresh();
    EXPECT_EQ (box.getText(), "Ketra only");

    // Values of no preset: nothing selected, and the box shows a dash.
    setParam ("wetGain", 1.0f);
    box.refresh();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_TRUE (box.getText().isEmpty());
    EXPECT_EQ (box.getTextWhenNothingSelected(), juce::String::fromUTF8 (PresetBox::noMatchText));

    // Back within half a step of the preset: its name again.
    setParam ("wetGain", 0.004f);
    box.refresh();
    EXPECT_EQ (box.getText(), "Ketra only");
}

// Picking from the menu loads every value through the processor, each change in a gesture, and
// the host hears that the program changed. The same preset picked again after an edit loads again.
TEST_F (PresetBoxFixture, PickingFromTheMenuLoadsThePreset)
{
    const auto air = *findFactoryPreset ("More air");
    pick (air);
    expectPresetValues (air);
    EXPECT_EQ (changes, (int) numParameters);
    EXPECT_EQ (gestures, (int) numParameters);
    EXPECT_EQ (programChanges, 1);
    EXPECT_EQ (processor.getCurrentProgram(), (int) air);
    EXPECT_EQ (box.getText(), "More air");

    setParam ("threshold", -50.0f);
    box.refresh();
    EXPECT_EQ (box.getSelectedId(), 0);
    pick (air);
    expectPresetValues (air);
    EXPECT_EQ (box.getText(), "More air");

    // Dismissed without a pick: nothing changes.
    const int before = changes;
    GuiTest::click (box, box.getLocalBounds().getCentre(), nextEventTime());
    ASSERT_TRUE (GuiTest::pumpUntil ([] { return openMenu() != nullptr; }, 2000));
    juce::PopupMenu::dismissAllActiveMenus();
    GuiTest::pumpMessages (100);
    EXPECT_EQ (changes, before);
}

//==============================================================================
TEST (HelpButton, ShowsHoverAndReportsClicks)
{
    juce::Component window;
    HelpButton button;
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    window.setSize (100, 100);
    window.addAndMakeVisible (button);
    button.setBounds (50, 50, 20, 20);
    GuiTest::DesktopHost host (window);

    GuiTest::moveMouse (window, { 60, 60 }, nextEventTime());
    EXPECT_TRUE (button.isMouseOverButton());

    GuiTest::click (button, { 10, 10 }, nextEventTime());
    EXPECT_EQ (clicks, 1);

    GuiTest::moveMouse (window, { 5, 5 }, nextEventTime());
    EXPECT_FALSE (button.isMouseOverButton());
}

//==============================================================================
namespace
{
// Writes an opener script that records its arguments, one per line after their count.
class OpenerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per test, so that tests running in parallel processes do not meet.
        folder = GuiTest::getOutputFolder().getChildFile (juce::String ("opener-")
                                                          + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        folder.createDirectory();
        argsFile = folder.getChildFile ("args.txt");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File makeOpener (int exitCode)
    {
        auto script = folder.getChildFile ("opener-" + juce::String (exitCode) + ".sh");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile.getFullPathName()
                                + "'\nexit " + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    // Opens the manual and waits until the opener has been watched to its end.
    juce::File openWith (ManualOpener& opener, int& failures, bool openerRuns = true)
    {
        argsFile.deleteFile();
        opener.onFailure = [&failures] { ++failures; };
        auto file = opener.open();
        if (openerRuns)
            GuiTest::pumpUntil ([this] { return openerArguments().size() >= 2; }, 3000);
        GuiTest::pumpMessages (400);
        return file;
    }

    juce::StringArray openerArguments() const
    {
        juce::StringArray args;
        args.addLines (argsFile.loadFileAsString());
        args.removeEmptyStrings();
        return args;
    }

    static bool holdsTheWholeManual (const juce::File& file)
    {
        juce::MemoryBlock content;
        return file.loadFileAsData (content)
               && content == juce::MemoryBlock (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);
    }

    juce::File folder, argsFile;
};
} // namespace

TEST_F (OpenerFixture, OpensWriteOneReadableFileThatGoesWithTheSession)
{
    const auto session = folder.getChildFile ("session");
    juce::File manual;
    {
        ManualFile manualFile (session);
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;

        manual = openWith (opener, failures);
        EXPECT_EQ (manual, session.getChildFile ("Vorn Ketra Manual.pdf"));
        EXPECT_TRUE (holdsTheWholeManual (manual));
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));

        // A rewrite replaces the file (a new one is renamed over it), so the same inode means
        // the second click left it alone.
        const auto inode = [&manual]
        {
            struct stat info {};
            return stat (manual.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : (ino_t) 0;
        };
        const auto written = inode();
        EXPECT_EQ (openWith (opener, failures), manual) << "the second click opens the same file";
        EXPECT_EQ (inode(), written) << "and does not write it again";
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));

        juce::Array<juce::File> inFolder;
        session.findChildFiles (inFolder, juce::File::findFilesAndDirectories, true);
        ASSERT_EQ (inFolder.size(), 1) << "nothing else is left beside it";
        EXPECT_EQ (inFolder[0], manual);
        EXPECT_EQ (failures, 0);

        struct stat info {};
        ASSERT_EQ (stat (session.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << "a private folder";
    }

    EXPECT_FALSE (manual.exists()) << "the session is over";
    EXPECT_FALSE (session.exists());
}

TEST_F (OpenerFixture, AMissingOrChangedManualIsWrittenAgain)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
    int failures = 0;

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> damage;
    };

    const Case cases[] = {
        { "deleted", [] (const juce::File& f) { f.deleteFile(); } },
        { "folder deleted", [] (const juce::File& f) { f.getParentDirectory().deleteRecursively(); } },
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("%PDF-1.4"); } },
        { "same size, other content", [] (const juce::File& f)
          {
              juce::MemoryBlock content;
              f.loadFileAsData (content);
              static_cast<char*> (content.getData())[content.getSize() / 2] ^= 0x20;
              f.replaceWithData (content.getData(), content.getSize());
          } },
    };

    const auto manual = openWith (opener, failures);
    ASSERT_TRUE (holdsTheWholeManual (manual));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.damage (manual);
        ASSERT_FALSE (holdsTheWholeManual (manual));

        EXPECT_EQ (openWith (opener, failures), manual);
        EXPECT_TRUE (holdsTheWholeManual (manual));
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));
    }

    EXPECT_EQ (failures, 0);
}

TEST_F (OpenerFixture, PassesOnlyThePathEvenWithShellCharactersInTheTemporaryFolder)
{
    struct Case
    {
        const char* name;
        const char* tmpFolderName;
    };

    const Case cases[] = {
        { "plain", "plain" },
        { "spaces and shell syntax", "tmp dir; touch INJECTED; $(touch INJECTED2) `touch INJECTED3` 'q\" &" },
        { "leading dash", "-rf --help" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualFile manualFile (folder.getChildFile (c.tmpFolderName));
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;
        const auto file = openWith (opener, failures);

        EXPECT_EQ (file.getParentDirectory(), manualFile.getFolder());
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", file.getFullPathName() })) << "exactly one argument";
        EXPECT_EQ (failures, 0);
    }

    juce::Array<juce::File> injected;
    folder.findChildFiles (injected, juce::File::findFiles, true, "INJECTED*");
    EXPECT_TRUE (injected.isEmpty());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("INJECTED").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("INJECTED2").exists());
}

TEST_F (OpenerFixture, ReportsEveryWayOfFailing)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    {
        SCOPED_TRACE ("the opener ends with an error");
        ManualOpener opener (makeOpener (4).getFullPathName(), &manualFile);
        int failures = 0;
        openWith (opener, failures);
        EXPECT_TRUE (argsFile.existsAsFile());
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("there is no opener");
        ManualOpener opener ("vk-no-such-document-opener", &manualFile);
        int failures = 0;
        openWith (opener, failures, false);
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("the manual cannot be written");
        const auto notAFolder = folder.getChildFile ("plain-file");
        notAFolder.replaceWithText ("x");
        ManualFile unwritable (notAFolder.getChildFile ("session"));
        ManualOpener opener (makeOpener (0).getFullPathName(), &unwritable);
        int failures = 0;
        const auto file = openWith (opener, failures, false);
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_FALSE (argsFile.existsAsFile()) << "nothing is opened";
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("someone else's folder under the name");
        const auto taken = folder.getChildFile ("taken");
        ASSERT_TRUE (taken.createDirectory());
        ASSERT_EQ (chmod (taken.getFullPathName().toRawUTF8(), 0777), 0);
        {
            ManualFile open (taken);
            ManualOpener opener (makeOpener (0).getFullPathName(), &open);
            int failures = 0;
            EXPECT_FALSE (openWith (opener, failures, false).existsAsFile()) << "not written where others can change it";
            EXPECT_EQ (failures, 1);
        }
    }
    {
        SCOPED_TRACE ("success");
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;
        openWith (opener, failures);
        EXPECT_EQ (failures, 0);
    }
}

TEST_F (OpenerFixture, FailureShowsTheWarningBox)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    ManualOpener opener (makeOpener (1).getFullPathName(), &manualFile);
    opener.open();

    juce::AlertWindow* alert = nullptr;
    GuiTest::pumpUntil ([&alert]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert = a;
        return alert != nullptr;
    }, 3000);

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error");
    EXPECT_EQ (alert->getDescription(), "Error. Failed to open the PDF.") << "title and message";
    EXPECT_EQ (alert->getNumButtons(), 1);
    alert->exitModalState (0);
    GuiTest::pumpMessages (100);
}

// The process's own manual file: in "vorn-ketra-<pid>" in the temporary folder, which a new
// process clears of the folders of processes that have ended.
TEST_F (OpenerFixture, TheProcessFileLivesInAFolderNamedAfterTheProcess)
{
    const auto tempRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (ManualFile::forThisProcess().getFolder(),
               tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) getpid())));

    // A process that has ended, one that runs (this one's parent) and a name that is no pid.
    const pid_t ended = fork();
    if (ended == 0)
        _exit (0);
    ASSERT_GT (ended, 0);
    waitpid (ended, nullptr, 0);

    const auto endedFolder = tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) ended));
    const auto runningFolder = tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) getppid()));
    const auto otherFolder = tempRoot.getChildFile ("vorn-ketra-notes");
    const bool runningExisted = runningFolder.exists();

    for (const auto& f : { endedFolder, runningFolder, otherFolder })
        ASSERT_TRUE (f.getChildFile (ManualFile::fileName).create());

    ManualFile::removeFoldersOfEndedProcesses (tempRoot);
    EXPECT_FALSE (endedFolder.exists());
    EXPECT_TRUE (runningFolder.exists());
    EXPECT_TRUE (otherFolder.exists());

    if (! runningExisted)
        runningFolder.deleteRecursively();
    otherFolder.deleteRecursively();
}

// Run by the next test in a child process: opens the manual twice with the process's own file.
TEST (ManualSessionChild, DISABLED_OpensTheManualTwice)
{
    ManualOpener opener ("true");
    const auto first = opener.open();
    const auto second = opener.open();
    ASSERT_EQ (first, second);
    ASSERT_TRUE (first.existsAsFile());
    std::cout << "manual: " << first.getFullPathName() << std::endl;
    GuiTest::pumpMessages (300);
}

TEST (ManualSession, TheManualFileGoesWhenTheProcessEnds)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(),
                                                  "--gtest_filter=ManualSessionChild.*",
                                                  "--gtest_also_run_disabled_tests" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    const juce::File manual (output.fromFirstOccurrenceOf ("manual: ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim());
    EXPECT_EQ (manual.getFileName(), "Vorn Ketra Manual.pdf");
    EXPECT_TRUE (manual.getParentDirectory().getFileName().startsWith ("vorn-ketra-"));
    EXPECT_FALSE (manual.exists());
    EXPECT_FALSE (manual.getParentDirectory().exists());
}
