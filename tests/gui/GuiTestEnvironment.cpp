// Every editor test process starts its own Xvfb before JUCE's GUI and stops it after.
#include "GuiTestSupport.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

namespace
{
// Xlib's default handler ends the process on any protocol error. Without a window manager,
// JUCE's look-ups of window-manager atoms fail harmlessly, so errors are ignored, as a host's
// handler would.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

class GuiTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A host calls these before any plug-in touches X; the render thread relies on them.
        XInitThreads();
        XSetErrorHandler (ignoreXError);

        // JUCE gives up on X for good if its first connection fails; start() returns only once
        // a connection works.
        ASSERT_TRUE (xvfb.start()) << "could not start Xvfb";
        setenv ("DISPLAY", xvfb.getDisplayName().c_str(), 1);

        juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juceGui.reset();
        xvfb.stop();
    }

private:
    XvfbSession xvfb;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
};

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment (new GuiTestEnvironment());
} // namespace
