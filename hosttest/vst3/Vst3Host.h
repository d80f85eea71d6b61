#pragma once

#include <juce_core/juce_core.h>

// The SDK's interfaces only; their IDs and helpers are compiled into JUCE's VST3 hosting.
#ifndef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#endif
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vk::vst3
{
using namespace Steinberg;

// What the host side of a test wants to know of every call the plug-in made into it.
struct HostCall
{
    enum class Kind { restartComponent, setDirty, beginEdit, performEdit, endEdit, requestOpenEditor, other };
    Kind kind = Kind::other;
    int32 flags = 0;          // restartComponent's flags
    bool onUiThread = false;  // made on the thread that created the host
    bool afterTerminate = false;
};

// A run loop like a host's UI loop: the file descriptors and timers plug-ins register, served on
// the UI thread by pump(). Offered to plug-ins through the host context, the component handler
// and the editor's frame, as a test chooses.
class RunLoop : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // UI thread: serves handlers and timers for the given time.
    void pump (int milliseconds);
    size_t numTimers() const { return timers.size(); }

private:
    struct Timer
    {
        Linux::ITimerHandler* handler;
        int intervalMs;
        std::chrono::steady_clock::time_point due;
    };
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
};

// An editor's frame: on Linux it always offers the host's run loop, as plug-in editors need it.
class Frame : public IPlugFrame
{
public:
    explicit Frame (RunLoop& loop) : runLoop (loop) {}
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    RunLoop& runLoop;
};

// The host: application context and component handler, offering its run loop through both if a
// test asks. Records every call with its thread; the thread that constructs it is the UI thread.
class HostContext : public Vst::IHostApplication,
                    public Vst::IComponentHandler,
                    public Vst::IComponentHandler2
{
public:
    explicit HostContext (bool offerRunLoop);

    // IHostApplication
    tresult PLUGIN_API getName (Vst::String128 name) override;
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override;
    // IComponentHandler
    tresult PLUGIN_API beginEdit (Vst::ParamID) override;
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override;
    tresult PLUGIN_API endEdit (Vst::ParamID) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;
    // IComponentHandler2
    tresult PLUGIN_API setDirty (TBool) override;
    tresult PLUGIN_API requestOpenEditor (FIDString) override;
    tresult PLUGIN_API startGroupEdit() override { return kResultOk; }
    tresult PLUGIN_API finishGroupEdit() override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    RunLoop& getRunLoop() { return runLoop; }
    Frame& getFrame() { return frame; }
    void markTerminating() { terminating = true; }

    std::vector<HostCall> takeCalls();

private:
    void record (HostCall::Kind kind, int32 flags = 0);

    const std::thread::id uiThread;
    const bool offerRunLoop;
    RunLoop runLoop;
    Frame frame { runLoop };
    std::atomic<bool> terminating { false };
    std::mutex callsLock;
    std::vector<HostCall> calls;
};

// The loaded module: dlopen, ModuleEntry, the factory; ModuleExit and dlclose at the end.
class Module
{
public:
    explicit Module (const std::string& bundlePath);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    IPluginFactory* getFactory() const { return factory; }
    const std::string& error() const { return loadError; }

private:
    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
    std::string loadError;
};

// Parameter changes for one process call, in fixed storage: the host side allocates nothing
// either, so an allocation counted during process is the plug-in's.
class ParameterChanges : public Vst::IParameterChanges
{
public:
    void clear() { used = 0; }
    void add (Vst::ParamID id, int32 sampleOffset, double value);

    int32 PLUGIN_API getParameterCount() override { return used; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override;
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue : public Vst::IParamValueQueue
    {
        Vst::ParamID id = 0;
        int32 count = 0;
        std::pair<int32, double> points[16];

        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return count; }
        tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override;
        tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override;
        tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    };
    Queue queues[16];
    int32 used = 0;
};

// One instance of the plug-in's audio effect class: component, processor and edit controller,
// connected the way hosts connect them.
class Instance
{
public:
    Instance (Module& module, HostContext& host);
    ~Instance(); // tears down if the test didn't

    bool isValid() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    // Channels per bus: the main input, then the main output and the part outputs (0 = off).
    bool setBuses (int mainChannels, int harmonicChannels, int ketraChannels);
    bool prepare (double sampleRate, int maxBlock, bool doublePrecision = false);
    // What Ardour 7 does on a latency notice, on whatever thread it came: processing off,
    // deactivate, (a new setup if maxBlock > 0), activate, processing on.
    bool reactivate (int maxBlock = 0);

    // Parameter ID by the parameter's title ("Smart Resynth"), or -1.
    long findParameter (const std::string& title) const;
    int32 getLatency() const { return (int32) processor->getLatencySamples(); }
    int32 getProgramCount() const;
    std::vector<std::string> getProgramNames() const;

    // The audio thread: one block of numSamples in place of every bus's channels. Buffers are
    // per bus, per channel (float or double as prepared); parameter changes optional.
    tresult process (std::vector<std::vector<float*>>& busChannels, int numSamples, Vst::IParameterChanges* changes = nullptr);
    tresult process (std::vector<std::vector<double*>>& busChannels, int numSamples, Vst::IParameterChanges* changes = nullptr);

    // UI thread: the component's state, and a state given to both halves as a host restores one.
    std::vector<char> getState();
    void setState (const std::vector<char>& state);

    // UI thread: the editor in a window of its own (X11, under the display the test provides).
    bool openEditor (unsigned long parentWindow);
    void closeEditor();

    // UI thread: what a host does to close the plug-in; afterwards the instance is empty.
    void tearDown();

    Vst::IEditController* getController() const { return controller; }

private:
    template <typename Sample>
    tresult processBuses (std::vector<std::vector<Sample*>>& busChannels, int numSamples, Vst::IParameterChanges* changes);

    HostContext& host;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    bool controllerIsComponent = false;
    IPlugView* view = nullptr;
    std::vector<int> outputChannels { 2, 0, 0 };
    int inputChannels = 2;
    bool usesDouble = false;
    double preparedRate = 44100.0;
    std::vector<Vst::AudioBusBuffers> inputs, outputs;
};
} // namespace vk::vst3
