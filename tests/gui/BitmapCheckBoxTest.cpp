// The picture check box bound to a switch parameter through its attachment.
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ParameterHost.h"

#include "gui/BitmapCheckBox.h"
#include "gui/BitmapCheckBoxAttachment.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace vk;

namespace
{
// A check box with plain-colour pictures bound to the "smartResynth" switch, on screen.
class BitmapCheckBoxTest : public ::testing::Test
{
protected:
    // Solid pictures of two different colours make the shown state readable from a single pixel.
    // The box gets its pictures and bounds before the window is handed to the desktop host.
    void SetUp() override
    {
        box.uncheckedImage = solid (juce::Colours::red);
        box.checkedImage = solid (juce::Colours::green);
        window.setSize (100, 100);
        window.addAndMakeVisible (box);
        box.setBounds (40, 40, 20, 20);
        host = std::make_unique<GuiTest::DesktopHost> (window);
    }

    // The attachment is dropped first, while the box and parameters it is bound to still exist;
    // then the window leaves the desktop. The remaining members are destroyed afterwards in
    // reverse order of declaration, so host_ goes last.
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

    // Each test calls this itself, after any parameter change it wants in place beforehand, so
    // StartsFromTheParameter can check that binding picks up the current value.
    void attach() { attachment = std::make_unique<BitmapCheckBoxAttachment> (host_.parameters, "smartResynth", box); }
    juce::RangedAudioParameter& param() { return *host_.parameters.getParameter ("smartResynth"); }
    // Sets the normalised value to 0 or 1 on the calling thread; the threaded tests use this to
    // act as host automation.
    void setParam (bool on) { param().setValueNotifyingHost (on ? 1.0f : 0.0f); }
    bool paramIsOn() { return param().getValue() > 0.5f; }
    void clickBox() { GuiTest::click (box, { 10, 10 }, GuiTest::nextEventTime()); }

    // Pixel (10, 10) is the middle of the 20x20 box, so its colour shows which picture is painted:
    // green for checked, red for unchecked.
    juce::Colour shownColour() { return box.createComponentSnapshot (box.getLocalBounds()).getPixelAt (10, 10); }

    ParameterHost host_;
    juce::Component window;
    BitmapCheckBox box;
    std::unique_ptr<BitmapCheckBoxAttachment> attachment;
    std::unique_ptr<GuiTest::DesktopHost> host;
};
} // namespace

TEST_F (BitmapCheckBoxTest, StartsFromTheParameter)
{
    setParam (true);
    attach();
    EXPECT_TRUE (box.getToggleState());
    EXPECT_EQ (shownColour(), juce::Colours::green);
}

TEST_F (BitmapCheckBoxTest, ClickFlipsBoxAndParameter)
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

TEST_F (BitmapCheckBoxTest, ParameterChangeOnTheMessageThreadShowsAtOnce)
{
    attach();
    setParam (true);
    EXPECT_TRUE (box.getToggleState());
    setParam (false);
    EXPECT_FALSE (box.getToggleState());
}

TEST_F (BitmapCheckBoxTest, ParameterChangeFromAnotherThreadReachesTheBoxOnTheMessageThread)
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
        // With i running from 0 to 100, the last value in the loop is false, and one more false
        // follows.
        for (int i = 0; i < 101; ++i)
            setParam (i % 2 == 0 ? false : true);
        setParam (false);
    });

    burst.join();
    EXPECT_TRUE (GuiTest::pumpUntil ([this] { return ! box.getToggleState(); }, 2000));
    // Pumping on after the box first reads false would catch any later queued update that turned
    // it back on.
    GuiTest::pumpMessages (50);
    EXPECT_FALSE (box.getToggleState());
}

TEST_F (BitmapCheckBoxTest, AttachmentGoneBeforeItsPostedUpdateRuns)
{
    attach();
    std::thread automation ([this] { setParam (true); });
    automation.join();

    // The attachment is destroyed while the update posted from the automation thread is still
    // waiting in the queue. Pumping afterwards shows that this queued update is dropped rather
    // than applied to the box.
    attachment.reset();
    GuiTest::pumpMessages (100);
    EXPECT_FALSE (box.getToggleState()) << "the cancelled update never reaches the box";

    // The parameter is already on from the automation thread. The click still toggles the box, but
    // with no attachment the parameter keeps its value.
    clickBox();
    EXPECT_TRUE (paramIsOn()) << "the detached box no longer drives the parameter";
    EXPECT_TRUE (box.getToggleState());
}
