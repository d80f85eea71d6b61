#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// Xlib reads the X connection whenever it waits for a reply (the OpenGL render thread makes such
// calls), and then moves any events that have already arrived into its own queue. The framework's
// loop reads that queue only when the connection becomes readable, so those events would wait for
// the next one to arrive: a knob's release until the mouse moves again, and a host meanwhile
// records the knob as still held. Polled on the message thread: when Xlib holds events, an empty
// client message to the window makes the connection readable, and the loop reads them all.
class PendingXEvents
{
public:
    // Message thread. Does nothing without a peer or an X display.
    static void deliver (juce::Component& window) noexcept;
};
} // namespace vk
