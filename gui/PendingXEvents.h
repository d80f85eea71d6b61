#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vk
{
// Xlib reads the X connection whenever it waits for a reply or flushes (the OpenGL render
// thread's calls and the framework's own painting do that), and then moves any events that have
// already arrived into its own queue. The framework's loop reads that queue only when the
// connection becomes readable, so those events would wait for the next one to arrive: a knob's
// release until the mouse moves again, and a host meanwhile records the knob as still held.
//
// Polled on the message thread: when Xlib holds events, an empty client message to the window,
// sent over a connection of its own (a flush of the framework's connection would read the
// message's arrival itself), makes the framework's connection readable, and its loop reads them all.
class PendingXEvents
{
public:
    PendingXEvents() = default;
    ~PendingXEvents();

    // Message thread. Does nothing without a peer or an X display.
    void deliver (juce::Component& window) noexcept;

private:
    void* connection = nullptr; // its own Display, opened when first needed
    bool unavailable = false;

    JUCE_DECLARE_NON_COPYABLE (PendingXEvents)
};
} // namespace vk
