// The parameter knob: its value label and typed values, the knob's skewed mapping and size,
// the layout of knob and label, the double click to the default and the disabled veil.
#include "tests/gui/GuiTestSupport.h"

#include "engine/EngineParameters.h"
#include "gui/CustomRotarySlider.h"
#include "gui/RotarySliderWithValue.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vk;

namespace
{
struct KnobSpec
{
    const char* id;
    SliderSize size;
};

// The knobs of the plug-in window.
const KnobSpec thresholdKnob { "threshold", SliderSize::small };
const KnobSpec mixKnob { "harmoKetraMix", SliderSize::big };
const KnobSpec gainKnob { "outGain", SliderSize::small };
const KnobSpec wetFreqKnob { "wetFreq", SliderSize::small };

// A knob laid out as in the plug-in window, on screen.
class KnobOnScreen
{
public:
    explicit KnobOnScreen (const KnobSpec& spec) : knob (*findParameter (spec.id), spec.size)
    {
        window.setSize (200, 200);
        window.addAndMakeVisible (knob);
        knob.setBounds (10, 10, 72, spec.size == SliderSize::big ? 117 : 81);
        host = std::make_unique<GuiTest::DesktopHost> (window);
    }

    juce::Slider& slider() { return knob.getSlider(); }
    juce::String labelText() { return knob.getValueLabel().getText(); }

    // Opens the label's editor with a click, types the text and presses return.
    void type (const juce::String& text)
    {
        auto& label = knob.getValueLabel();
        GuiTest::click (label, label.getLocalBounds().getCentre(), GuiTest::nextEventTime());
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << "a single click opens the value for editing";
        editor->setText (text, true);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        GuiTest::pumpMessages (60);
    }

    void doubleClickKnob()
    {
        const auto t = GuiTest::nextEventTime();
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
TEST (RotarySliderWithValue, ValueLabelFollowsTheKnob)
{
    KnobOnScreen threshold (thresholdKnob);
    EXPECT_EQ (threshold.labelText(), "-100.0 dB") << "the default, before any parameter is attached";

    threshold.slider().setValue (-100.0, juce::sendNotificationSync);
    EXPECT_EQ (threshold.labelText(), "-100.0 dB");

    KnobOnScreen wetFreq (wetFreqKnob);
    EXPECT_EQ (wetFreq.labelText(), "20 Hz");
}

TEST (RotarySliderWithValue, TypedTextSetsTheKnobAsAHostReadsIt)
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
TEST (RotarySliderWithValue, PowerLawMappingPutsTheSkewedMiddleAtHalfTravel)
{
    CustomRotarySlider knob (SliderSize::small);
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

TEST (RotarySliderWithValue, SizesItselfToItsKnobSize)
{
    CustomRotarySlider small (SliderSize::small), big (SliderSize::big);
    small.setBounds (0, 0, 100, 100);
    big.setBounds (0, 0, 10, 10);
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 36, 36));
    EXPECT_EQ (big.getBounds(), juce::Rectangle<int> (0, 0, 72, 72));
}

TEST (RotarySliderWithValue, LayoutCentresKnobAndLabel)
{
    KnobOnScreen small (thresholdKnob), big (mixKnob);
    EXPECT_EQ (small.slider().getBounds(), juce::Rectangle<int> (18, 0, 36, 36));
    EXPECT_EQ (small.knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 61, 72, 20));
    EXPECT_EQ (big.slider().getBounds(), juce::Rectangle<int> (0, 0, 72, 72));
    EXPECT_EQ (big.knob.getValueLabel().getBounds(), juce::Rectangle<int> (0, 97, 72, 20));
}

TEST (RotarySliderWithValue, DoubleClickRestoresTheDefault)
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
        const auto t = GuiTest::nextEventTime();
        const juce::Point<int> besideKnob { 2, 2 };
        GuiTest::click (knob.knob, besideKnob, t);
        GuiTest::click (knob.knob, besideKnob, t + 100);
        EXPECT_NEAR (knob.slider().getValue(), findParameter (c.spec.id)->defaultValue, 1.0e-9) << "double click beside the knob";
    }
}

TEST (RotarySliderWithValue, DisabledKnobIgnoresDoubleClicksAndIsVeiled)
{
    KnobOnScreen knob (thresholdKnob);
    knob.slider().setValue (-20.0, juce::sendNotificationSync);

    const auto enabledLook = knob.slider().createComponentSnapshot (knob.slider().getLocalBounds());

    knob.slider().setEnabled (false);
    knob.doubleClickKnob();
    EXPECT_NEAR (knob.slider().getValue(), -20.0, 1.0e-9);

    const auto t = GuiTest::nextEventTime();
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
