// The segmented switch bound to a choice parameter through its attachment.
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ParameterHost.h"

#include "gui/SegmentedSwitch.h"
#include "gui/SegmentedSwitchAttachment.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vk;

namespace
{
// A segmented switch bound to the "bands" choice (Low, Mid, High; High by default), on screen;
// counts what a host hears.
class SegmentedSwitchTest : public ::testing::Test,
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
    void clickSegment (int index) { GuiTest::click (segments, segments.getSegmentBounds (index).getCentre(), GuiTest::nextEventTime()); }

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

TEST_F (SegmentedSwitchTest, ShowsTheParameterWithItsOwnValueTexts)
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

TEST_F (SegmentedSwitchTest, ClickOnAnotherSegmentSetsTheParameterInOneGesture)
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

TEST_F (SegmentedSwitchTest, ParameterChangeFromAnotherThreadReachesTheSwitchOnTheMessageThread)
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

TEST_F (SegmentedSwitchTest, DetachedSwitchNeitherFollowsNorDrivesTheParameter)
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
