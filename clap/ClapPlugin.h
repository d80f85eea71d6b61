#pragma once

#include "clap/ClapOutgoingEvents.h"
#include "clap/ClapParameterMap.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin.h>
#include <clap/process.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vk
{
class ClapEditor;
class ClapMessageLoop;
class VornKetraAudioProcessor;

// One CLAP instance of the plug-in: a thin adapter that drives the same processor (and through
// it the same engine and parameter table) as the VST3 and the LV2.
//
// Threads, as CLAP names them: the host's main thread creates, activates, saves and loads, and
// runs the editor; the audio thread processes and flushes. With the host's thread-check, a call
// on a thread CLAP doesn't allow for it is refused. Host changes on the audio thread are stored
// lock-free in the parameters and announced to the editor later on the message thread. The
// plug-in calls the host only where CLAP allows it: request_callback, request_restart and
// request_flush (never from the audio thread) on any thread, everything else (latency->changed,
// params->rescan, state->mark_dirty, the timers) on the main thread, after asking for a
// main-thread callback where the need arose elsewhere. Nothing calls the host once destroy has
// begun.
class ClapPlugin final : private juce::AudioProcessorParameter::Listener
{
public:
    static const clap_plugin_descriptor descriptor;

    explicit ClapPlugin (const clap_host* host);
    ~ClapPlugin() override;

    const clap_plugin* getClapPlugin() const noexcept { return &plugin; }

private:
    // clap_plugin
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process& data) noexcept;
    const void* getExtension (const char* id) const;
    void onMainThread();

    // params
    bool getParamInfo (uint32_t index, clap_param_info* info) const;
    bool getParamValue (clap_id id, double* value) const;
    bool valueToText (clap_id id, double value, char* text, uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double* value) const;
    void flush (const clap_input_events* in, const clap_output_events* out) noexcept;

    // state
    bool saveState (const clap_ostream* stream);
    bool loadState (const clap_istream* stream);

    // audio ports
    uint32_t countPorts (bool isInput) const;
    bool getPort (uint32_t index, bool isInput, clap_audio_port_info* info) const;

    // latency
    uint32_t getLatency() const;

    // gui
    bool createEditor (const char* api, bool isFloating);
    void destroyEditor();

    // Audio thread (or flush): one event; parameter changes are stored at once.
    void applyEvent (const clap_event_header& header) noexcept;
    void renderSegment (uint32_t start, uint32_t length) noexcept;
    // Audio thread: a new latency is reported on the main thread.
    void noteLatency() noexcept;
    void requestMainThreadCallback() noexcept;

    // Whether the calling thread is the one CLAP names; the host's thread-check when it has one.
    bool isMainThread() const noexcept;
    bool isAudioThread() const noexcept;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    int tableIndexOf (int parameterIndex) const noexcept;

    template <typename Extension>
    const Extension* hostExtension (const char* id) const;

    const clap_host* host;
    clap_plugin plugin {};
    const std::thread::id creatingThread = std::this_thread::get_id();

    const clap_host_thread_check* hostThreadCheck = nullptr;
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_latency* hostLatency = nullptr;
    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_gui* hostGui = nullptr;

    // Declared before the processor: the message loop outlives it.
    std::unique_ptr<ClapMessageLoop> messageLoop;
    std::unique_ptr<VornKetraAudioProcessor> processor;
    std::unique_ptr<ClapEditor> editor;

    const ClapParameterMap parameterMap;
    std::array<juce::RangedAudioParameter*, ClapParameterMap::numTableRows> tableParameters {};
    ClapOutgoingEvents outgoing;
    std::atomic<bool> bypassed { false };

    bool active = false;
    uint32_t maxFrames = 0;
    // The latency last reported to the host, -1 before the first activation.
    int reportedLatency = -1;
    std::atomic<bool> latencyCheckRequested { false };
    std::atomic<bool> dirtyRequested { false };
    std::atomic<bool> callbackRequested { false };
    std::atomic<bool> destroying { false };

    // The block's channels as the processor takes them: the main output, then each part
    // output, two channels each. Channels the host doesn't give (a mono port, an unconnected
    // part) point into silent scratch storage, sized at activation.
    static constexpr int numBufferChannels = 6;
    std::array<float*, numBufferChannels> blockChannels {};
    std::vector<float> scratch;
    juce::MidiBuffer noMidi;
};
} // namespace vk
