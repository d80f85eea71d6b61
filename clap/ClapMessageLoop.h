#pragma once

#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class MessageThread;
class HostDrivenEventLoop;
} // namespace juce

namespace vk
{
// Runs the framework's message loop for the plug-in instances of a module. With a host that has
// the timer-support extension, the host's main thread is the framework's message thread and a
// host timer serves its queue and the X11 events: the editor, the processor's timers and every
// parameter notification then run on the thread CLAP calls the main thread. Without it, a private
// message thread serves them, shared by the instances and stopped with the last one; the
// adapter's main-thread calls then hold the framework's message lock while they touch the
// processor or the editor.
class ClapMessageLoop
{
public:
    // Host main thread.
    ClapMessageLoop (const clap_host& host, const clap_host_timer_support* timers);
    ~ClapMessageLoop();

    bool isHostDriven() const noexcept { return timerId != CLAP_INVALID_ID; }

    // Host main thread: the host's timer fired.
    void onTimer (clap_id id);

    static constexpr uint32_t periodMs = 10;

private:
    // Declared first so that it goes last: the framework outlives its message thread.
    juce::SharedResourcePointer<juce::ScopedJuceInitialiser_GUI> framework;
    const clap_host& host;
    const clap_host_timer_support* timers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
    std::unique_ptr<juce::SharedResourcePointer<juce::HostDrivenEventLoop>> hostLoop;
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> privateThread;
};
} // namespace vk
