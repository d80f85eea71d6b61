// The editor inside a host's X11 window, under a private X server: created, scaled, sized at its
// aspect, shown, hidden and destroyed; a drag on one of its knobs reaches the host as a gesture
// with values inside it. With the host's timers and with the private message thread alike, every
// call into the host comes on the thread CLAP names.

#include "tests/clap/ClapTestSupport.h"
#include "tests/gui/XvfbSession.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace vktest::clap
{
namespace
{
class ClapEditorTest : public ClapTest
{
protected:
    void SetUp() override
    {
        ClapTest::SetUp();
        XInitThreads();
        if (! xvfb.start())
            GTEST_SKIP() << "no virtual X server";
        setenv ("DISPLAY", xvfb.getDisplayName().c_str(), 1);
        display = XOpenDisplay (xvfb.getDisplayName().c_str());
        ASSERT_NE (display, nullptr);
        // Xvfb runs no window manager, so the editor's look-ups of its atoms fail; a host survives that.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // A left-button drag on the screen, the host pumping its loop between the steps.
    void drag (Host& host, const clap_plugin* plugin, int x, int y, int dy)
    {
        XTestFakeMotionEvent (display, 0, x, y, CurrentTime);
        XFlush (display);
        host.pump (plugin, 30);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        host.pump (plugin, 30);
        for (int step = 1; step <= 10; ++step)
        {
            XTestFakeMotionEvent (display, 0, x, y + dy * step / 10, CurrentTime);
            XFlush (display);
            host.pump (plugin, 20);
        }
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        host.pump (plugin, 100);
    }

    void embedsScalesAndSendsItsChangesAsGestures (bool timers);

    XvfbSession xvfb;
    Display* display = nullptr;
};

// With the host's timers, and with the private message thread, which on a busy machine may be
// seconds behind the host with the drag's events.
void ClapEditorTest::embedsScalesAndSendsItsChangesAsGestures (bool timers)
{
    {
        SCOPED_TRACE (timers ? "host timers" : "private message thread");
        Host host (timers);
        Instance instance (*module, host);
        ASSERT_TRUE (instance.activate (rate, 512));
        const auto* gui = instance.extension<clap_plugin_gui> (CLAP_EXT_GUI);
        const auto* p = instance.get();
        ASSERT_NE (gui, nullptr);
        EXPECT_TRUE (gui->is_api_supported (p, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (p, CLAP_WINDOW_API_WAYLAND, false));
        EXPECT_FALSE (gui->create (p, CLAP_WINDOW_API_WAYLAND, false));
        ASSERT_TRUE (gui->create (p, CLAP_WINDOW_API_X11, false));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (p, &width, &height));
        ASSERT_GT (width, 100u);
        ASSERT_GT (height, 100u);

        // Scale and sizes of the same aspect scale the editor; other aspects are refused.
        ASSERT_TRUE (gui->set_scale (p, 2.0));
        uint32_t w2 = 0, h2 = 0;
        gui->get_size (p, &w2, &h2);
        EXPECT_EQ (w2, 2 * width);
        EXPECT_EQ (h2, 2 * height);
        uint32_t aw = width * 3 / 2, ah = height * 3;
        gui->adjust_size (p, &aw, &ah);
        EXPECT_EQ (aw, width * 3 / 2);
        EXPECT_NEAR ((double) ah, height * 1.5, 1.0);
        EXPECT_TRUE (gui->set_size (p, aw, ah));
        EXPECT_FALSE (gui->set_size (p, width, 2 * height));
        EXPECT_TRUE (gui->set_size (p, width, height));
        gui->get_size (p, &w2, &h2);
        EXPECT_EQ (w2, width);
        EXPECT_EQ (h2, height);

        const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
        clap_window parent {};
        parent.api = CLAP_WINDOW_API_X11;
        parent.x11 = window;
        ASSERT_TRUE (gui->set_parent (p, &parent));
        ASSERT_TRUE (gui->show (p));
        host.pump (p, 300);

        // The threshold knob, dragged up.
        const clap_id threshold = param (instance, "Threshold");
        Audio in (2, 512), out (2, 512);
        OutputEvents events;
        const double before = instance.value (threshold);
        // On a loaded machine the editor may not take input yet when it is first shown: the
        // drag is tried again until the knob moves, a few seconds at most.
        for (int attempt = 0; attempt < 10 && instance.value (threshold) <= before; ++attempt)
        {
            drag (host, p, 42 + 36, 374 + 16, -60);
            // A private message thread on a busy machine may still be behind with the drag's
            // events: a second drag would start a second gesture.
            for (int wait = 0; wait < 100 && instance.value (threshold) <= before; ++wait)
                host.pump (p, 20);
        }
        EXPECT_GT (instance.value (threshold), before);

        // The message thread may still be handling the release (the private one runs on its
        // own): blocks run until the gesture has ended, for ten seconds at most.
        std::vector<OutputEvents::Event> sent;
        for (int tries = 0; tries < 500 && (sent.empty() || sent.back().type != CLAP_EVENT_PARAM_GESTURE_END); ++tries)
        {
            instance.process (in.at (0), out.at (0), 512, nullptr, nullptr, nullptr, &events);
            for (const auto& e : events.take())
                sent.push_back (e);
            host.pump (p, 20);
        }
        EXPECT_GE (sent.size(), 3u);
        if (sent.size() >= 3)
        {
            EXPECT_EQ (sent.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            EXPECT_EQ (sent.back().type, CLAP_EVENT_PARAM_GESTURE_END);
            for (const auto& e : sent)
                EXPECT_EQ (e.id, threshold);
            EXPECT_EQ (sent[sent.size() - 2].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_DOUBLE_EQ (sent[sent.size() - 2].value, instance.value (threshold));
        }
        EXPECT_TRUE (host.wasCalled ("params.request_flush"));
        for (int tries = 0; tries < 100 && ! host.wasCalled ("state.mark_dirty"); ++tries)
            host.pump (p, 20);
        EXPECT_TRUE (host.wasCalled ("state.mark_dirty"));

        // A host's own change reaches the editor without coming back as an edit.
        EventList change;
        change.addValue (param (instance, "Out Gain"), 0, 5.0);
        instance.process (in.at (0), out.at (0), 512, &change, nullptr, nullptr, &events);
        host.pump (p, 100);
        instance.process (in.at (0), out.at (0), 512, nullptr, nullptr, nullptr, &events);
        EXPECT_TRUE (events.take().empty());

        EXPECT_TRUE (gui->hide (p));
        EXPECT_TRUE (gui->show (p));
        gui->destroy (p);
        host.pump (p, 50);
        instance.destroy();
        XDestroyWindow (display, window);
        XFlush (display);
        EXPECT_EQ (host.misplacedCalls(), "");
    }
}

TEST_F (ClapEditorTest, EmbedsScalesAndSendsItsChangesAsGestures)
{
    embedsScalesAndSendsItsChangesAsGestures (true);
}

TEST_F (ClapEditorTest, EmbedsScalesAndSendsItsChangesAsGesturesOnThePrivateMessageThread)
{
    embedsScalesAndSendsItsChangesAsGestures (false);
}
} // namespace
} // namespace vktest::clap

namespace vktest::clap
{
namespace
{
// A host that closes the plug-in with its editor still open (and its window gone after).
TEST_F (ClapEditorTest, DestroyWithTheEditorOpen)
{
    for (const bool timers : { true, false, true })
    {
        SCOPED_TRACE (timers ? "host timers" : "private message thread");
        Host host (timers);
        const Window window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 456, 520, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
        {
            Instance instance (*module, host);
            ASSERT_TRUE (instance.activate (rate, 512));
            const auto* gui = instance.extension<clap_plugin_gui> (CLAP_EXT_GUI);
            ASSERT_TRUE (gui->create (instance.get(), CLAP_WINDOW_API_X11, false));
            clap_window parent {};
            parent.api = CLAP_WINDOW_API_X11;
            parent.x11 = window;
            ASSERT_TRUE (gui->set_parent (instance.get(), &parent));
            gui->show (instance.get());
            Audio in (2, 512), out (2, 512);
            instance.process (in.at (0), out.at (0), 512);
            host.pump (instance.get(), 100);
        }
        XDestroyWindow (display, window);
        XFlush (display);
        EXPECT_EQ (host.misplacedCalls(), "");
    }
}
} // namespace
} // namespace vktest::clap
