// Events that Xlib has read into its queue while it waited for a reply (the render thread's GLX
// calls do that) are not seen by the framework's loop, which waits for the connection to become
// readable; PendingXEvents gets them read.

// Before Xlib's macros (None, Bool, ...), which collide with names of the test framework.
#include <gtest/gtest.h>

// The framework's X11 declarations: its display and its Xlib lock.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/PendingXEvents.h"
#include "GuiTestSupport.h"

using namespace vk;
using namespace GuiTest;

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};

// A button press sent to the window, then a round trip that reads it into Xlib's queue: the
// connection has nothing left to read, as after a render thread's glXSwapBuffers.
void queueAClick (::Display* display, ::Window window)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XEvent press {};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display;
    press.xbutton.window = window;
    press.xbutton.button = Button1;
    press.xbutton.x = 10;
    press.xbutton.y = 10;
    press.xbutton.same_screen = True;
    XSendEvent (display, window, False, ButtonPressMask, &press);
    XSync (display, False);
}

int queuedEvents (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return XEventsQueued (display, QueuedAlready);
}
} // namespace

TEST (PendingXEvents, EventsInXlibsQueueAreReadAfterDeliver)
{
    ClickCounter target;
    target.setBounds (0, 0, 100, 100);
    target.addToDesktop (0);
    target.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return target.isShowing(); }, 3000));
    pumpMessages (200);

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    const auto window = (::Window) target.getPeer()->getNativeHandle();

    queueAClick (display, window);
    ASSERT_GT (queuedEvents (display), 0);
    // Without a nudge the loop leaves the click where it is (nothing else is sent to this
    // window meanwhile).
    pumpMessages (300);
    EXPECT_EQ (target.downs, 0);
    EXPECT_GT (queuedEvents (display), 0);

    PendingXEvents pending;
    pending.deliver (target);
    EXPECT_TRUE (pumpUntil ([&] { return target.downs == 1; }, 2000));
    EXPECT_EQ (queuedEvents (display), 0);

    // With nothing queued, deliver sends nothing.
    pending.deliver (target);
    pumpMessages (100);
    EXPECT_EQ (target.downs, 1);
    target.removeFromDesktop();
}
