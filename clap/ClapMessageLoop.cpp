// The framework's X11 declarations, which its plug-in message thread needs.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "clap/ClapMessageLoop.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

namespace vk
{
ClapMessageLoop::ClapMessageLoop (const clap_host& hostIn, const clap_host_timer_support* timersIn)
    : host (hostIn),
      timers (timersIn)
{
    clap_id id = CLAP_INVALID_ID;
    if (timers != nullptr && timers->register_timer != nullptr && timers->register_timer (&host, periodMs, &id)
        && id != CLAP_INVALID_ID)
    {
        timerId = id;
        hostLoop = std::make_unique<juce::SharedResourcePointer<juce::HostDrivenEventLoop>>();
    }
    else
        privateThread = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
}

ClapMessageLoop::~ClapMessageLoop()
{
    if (isHostDriven())
    {
        timers->unregister_timer (&host, timerId);
        // Whatever the instance left queued runs now, while it is still the message thread.
        (*hostLoop)->processPendingEvents();
    }
    hostLoop.reset();
    privateThread.reset();
}

void ClapMessageLoop::onTimer (clap_id id)
{
    if (id == timerId && hostLoop != nullptr)
        (*hostLoop)->processPendingEvents();
}
} // namespace vk
