#pragma once

// A small CLAP host for the tests, on the same headers as the plug-in: loads a module through
// clap_entry, offers the host extensions a DAW offers (thread-check, timer-support, params,
// latency, state, gui, audio-ports), records every call the plug-in makes into it with the
// thread it came on, and runs the plug-in's main-thread callbacks and timers when pumped.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vktest::clap
{
// The loaded module: dlopen, clap_entry's init and factory; deinit and dlclose at the end.
class Module
{
public:
    explicit Module (const std::string& path);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    const clap_plugin_entry* entry() const { return pluginEntry; }
    const clap_plugin_factory* factory() const { return pluginFactory; }
    const std::string& error() const { return loadError; }

private:
    void* handle = nullptr;
    const clap_plugin_entry* pluginEntry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
    std::string loadError;
};

// Which thread a call came on, as the host sees it.
struct HostCall
{
    const char* name = "";
    bool onMainThread = false;
    bool onAudioThread = false;
    bool afterDestroy = false;
};

// The host side. The thread that constructs it is the main thread; a thread inside
// Instance::process or Instance::flushOnAudioThread is the audio thread.
class Host
{
public:
    explicit Host (bool offerTimerSupport = true);

    const clap_host* get() const { return &host; }

    // Main thread: runs requested callbacks and due timers of the plug-in for the given time.
    void pump (const clap_plugin* plugin, int milliseconds);

    std::vector<HostCall> calls() const;
    bool wasCalled (const std::string& name) const;
    // The calls made on a thread CLAP doesn't allow for them, or after destroy, as text.
    std::string misplacedCalls() const;
    void markDestroyed() { destroyed = true; }
    size_t numTimers() const { return timers.size(); }

    static thread_local bool inAudioCall;

private:
    void record (const char* name);
    const void* getExtension (const char* id) const;

    struct Timer
    {
        clap_id id;
        uint32_t periodMs;
        std::chrono::steady_clock::time_point due;
    };

    clap_host host {};
    const bool offerTimers;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> callbackRequested { false };
    std::atomic<bool> destroyed { false };
    std::vector<Timer> timers;
    clap_id nextTimerId = 1;
    // Lock- and allocation-free, as calls may come from the audio thread inside a counted block.
    std::array<HostCall, 4096> recorded {};
    std::atomic<size_t> numRecorded { 0 };

    clap_host_thread_check threadCheck {};
    clap_host_timer_support timerSupport {};
    clap_host_params params {};
    clap_host_latency latency {};
    clap_host_state state {};
    clap_host_gui gui {};
    clap_host_audio_ports audioPorts {};
};

// Input events in fixed storage, sorted by the caller; output events recorded in fixed storage,
// so the host side of process allocates nothing.
class EventList
{
public:
    EventList();
    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;
    void clear() { used = 0; }
    void addValue (clap_id id, uint32_t time, double value);
    const clap_input_events* input() const { return &in; }

private:
    clap_input_events in {};
    std::array<clap_event_param_value, 64> events {};
    uint32_t used = 0;
};

class OutputEvents
{
public:
    OutputEvents();
    OutputEvents (const OutputEvents&) = delete;
    OutputEvents& operator= (const OutputEvents&) = delete;
    const clap_output_events* output() const { return &out; }
    struct Event
    {
        uint16_t type;
        clap_id id;
        double value;
    };
    std::vector<Event> take();

private:
    clap_output_events out {};
    std::array<Event, 256> events {};
    uint32_t used = 0;
};

// One plug-in instance. Buffers: the main pair of `channels` channels, and part outputs when
// asked; planar float storage the test owns.
class Instance
{
public:
    Instance (Module& module, Host& host);
    ~Instance(); // deactivates and destroys, if the test didn't

    bool isValid() const { return plugin != nullptr; }
    const clap_plugin* get() const { return plugin; }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    void destroy();

    // Audio thread role: one block in place of in/out (per channel), parts optional (null:
    // the host gives no buffer for that port). Events optional.
    clap_process_status process (const std::vector<float*>& in, const std::vector<float*>& out, uint32_t frames,
                                 const EventList* events = nullptr, float** harmonic = nullptr, float** ketra = nullptr,
                                 OutputEvents* outEvents = nullptr);

    // Main-thread flush (no processing).
    void flush (const EventList& events, OutputEvents* outEvents = nullptr);

    std::optional<clap_id> paramId (const std::string& name) const;
    double value (clap_id id) const;
    uint32_t latency() const;

    std::vector<char> saveState() const;
    bool loadState (const std::vector<char>& bytes) const;

    template <typename T>
    const T* extension (const char* id) const
    {
        return static_cast<const T*> (plugin->get_extension (plugin, id));
    }

private:
    Host& host;
    const clap_plugin* plugin = nullptr;
    bool active = false;
    bool processing = false;
};

// Threads of this process.
int countThreads();
} // namespace vktest::clap
