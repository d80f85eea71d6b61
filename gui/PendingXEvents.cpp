// The framework's X11 declarations (its display, its Xlib lock and its loaded Xlib functions).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "gui/PendingXEvents.h"

namespace vk
{
PendingXEvents::~PendingXEvents()
{
    if (connection != nullptr)
        juce::X11Symbols::getInstance()->xCloseDisplay (static_cast<::Display*> (connection));
}

void PendingXEvents::deliver (juce::Component& window) noexcept
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (unavailable || peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    auto* display = system->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what Xlib has already read: no round trip to the server.
        if (x->xEventsQueued (display, QueuedAlready) <= 0)
            return;
    }

    if (connection == nullptr)
    {
        connection = x->xOpenDisplay (DisplayString (display));
        unavailable = connection == nullptr;
        if (unavailable)
            return;
    }

    // A client message of no type, which the framework's handler passes over. With no event
    // mask it goes to the client that made the window: the framework's connection.
    auto* own = static_cast<::Display*> (connection);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = own;
    event.xclient.window = (::Window) peer->getNativeHandle();
    event.xclient.message_type = None;
    event.xclient.format = 32;
    x->xSendEvent (own, event.xclient.window, False, NoEventMask, &event);
    x->xFlush (own);
}
} // namespace vk
