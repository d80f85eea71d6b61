// The help button's hover picture and clicks.
#include "tests/gui/GuiTestSupport.h"

#include "gui/HelpButton.h"

#include <gtest/gtest.h>

using namespace vk;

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

    GuiTest::moveMouse (window, { 60, 60 }, GuiTest::nextEventTime());
    EXPECT_TRUE (button.isMouseOverButton());

    GuiTest::click (button, { 10, 10 }, GuiTest::nextEventTime());
    EXPECT_EQ (clicks, 1);

    GuiTest::moveMouse (window, { 5, 5 }, GuiTest::nextEventTime());
    EXPECT_FALSE (button.isMouseOverButton());
}
