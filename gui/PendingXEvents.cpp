// The framework's X11 declarations (its display, its Xlib lock and its loaded Xlib functions).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/PendingXEvents.h"

namespace vk
{
void PendingXEvents::deliver (juce::Component& window) noexcept
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    auto* display = system->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Only what Xlib has already read: no round trip to the server.
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return;

    // A client message of no type, which the framework's handler passes over.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = None;
    event.xclient.format = 32;
    x->xSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush (display);
}
} // namespace vk
