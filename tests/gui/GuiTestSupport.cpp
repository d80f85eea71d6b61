#include "GuiTestSupport.h"

#include <cmath>

namespace GuiTest
{
juce::int64 nextEventTime()
{
    static juce::int64 last = 0;
    last = juce::jmax (juce::Time::currentTimeMillis(), last + 2000);
    return last;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        pumpMessages (10);
    }

    return true;
}

static void sendMouse (juce::Component& component, juce::Point<int> position,
                       juce::ModifierKeys modifiers, juce::int64 eventTimeMs)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return;

    // The peer takes positions in unscaled pixels: the window's own under a desktop scale.
    const auto inPeer = peer->getComponent().getLocalPoint (&component, position.toFloat())
                        * peer->getComponent().getDesktopScaleFactor();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, eventTimeMs);
}

void click (juce::Component& component, juce::Point<int> position, juce::int64 eventTimeMs)
{
    moveMouse (component, position, eventTimeMs);
    sendMouse (component, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), eventTimeMs);
    sendMouse (component, position, juce::ModifierKeys(), eventTimeMs + 20);
}

bool press (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    return handler != nullptr && handler->getActions().invoke (juce::AccessibilityActionType::press);
}

void moveMouse (juce::Component& component, juce::Point<int> position, juce::int64 eventTimeMs)
{
    sendMouse (component, position, juce::ModifierKeys(), eventTimeMs);
}

juce::Image takeScreenshot (const juce::File& pngFile)
{
    pngFile.deleteFile();

    juce::ChildProcess import;

    if (! import.start (juce::StringArray { "import", "-window", "root", pngFile.getFullPathName() }, 0))
        return {};

    import.waitForProcessToFinish (30000);
    return juce::ImageFileFormat::loadFrom (pngFile);
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    const int dr = a.getRed() - b.getRed();
    const int dg = a.getGreen() - b.getGreen();
    const int db = a.getBlue() - b.getBlue();
    return (int) std::lround (std::sqrt ((double) (dr * dr + dg * dg + db * db)));
}

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int maxDistance)
{
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());

    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= maxDistance)
                ++count;

    return count;
}

juce::File getOutputFolder()
{
    auto folder = juce::File (VK_BUILD_DIR).getChildFile ("editor-test-output");
    folder.createDirectory();
    return folder;
}

DesktopHost::DesktopHost (juce::Component& c) : content (c)
{
    content.setTopLeftPosition (0, 0);
    content.addToDesktop (0);
    content.setVisible (true);
    pumpMessages (50);
}

DesktopHost::~DesktopHost()
{
    content.removeFromDesktop();
}
} // namespace GuiTest
