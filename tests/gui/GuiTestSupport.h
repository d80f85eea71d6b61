#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

// Shared pieces of the editor tests. Every test process runs its own Xvfb and JUCE's GUI
// (see GuiTestEnvironment.cpp); these helpers work on that display from the message thread.
namespace GuiTest
{
// Mouse event times far enough apart that separate clicks never make a double click.
juce::int64 nextEventTime();

// Runs the message loop for about this long.
void pumpMessages (int milliseconds);

// Runs the message loop until the condition holds or the time is up; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

// A real mouse click (press and release) through the peer of the component's top-level
// window, at a position in the component's own coordinates. Two clicks within the
// double-click time at the same place make a double click.
void click (juce::Component& component, juce::Point<int> position, juce::int64 eventTimeMs);
void moveMouse (juce::Component& component, juce::Point<int> position, juce::int64 eventTimeMs);

// Presses a component the way a screen reader does, through its accessibility "press" action;
// false when it has none. For the items of an open popup menu, which follow the X pointer's
// real state and the window manager's focus rather than events sent to their window.
bool press (juce::Component& component);

// A screenshot of the whole X screen, written as PNG and read back. Invalid on failure.
juce::Image takeScreenshot (const juce::File& pngFile);

// Euclidean RGB distance.
int colourDistance (juce::Colour a, juce::Colour b);

// Number of pixels in the area within maxDistance of the colour.
int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int maxDistance);

// The titles of the top-level windows on the tests' X display.
std::vector<std::string> topLevelWindowNames();

// Folder for test output in the build tree.
juce::File getOutputFolder();

// A top-level window for widget tests: the content component sits at the top left of the
// screen, so component and screen coordinates agree.
class DesktopHost
{
public:
    explicit DesktopHost (juce::Component& content);
    ~DesktopHost();

private:
    juce::Component& content;
};
} // namespace GuiTest
