#include "clap/ClapPlugin.h"

#include "clap/ClapEditor.h"
#include "clap/ClapMessageLoop.h"
#include "clap/ClapStateFormat.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vk
{
namespace
{
const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO,
                                 nullptr };

// A saved state is a few kilobytes; anything far larger is not ours.
constexpr size_t maxStateSize = 1 << 24;

// Set while the calling thread tells the parameters' listeners of a change that came from the
// host (or from a loaded state): the listener mustn't send it back to the host as an edit.
thread_local bool announcingHostChange = false;

void hostChangeScope (void (*announce) (void*), void* context)
{
    const juce::ScopedValueSetter<bool> scope (announcingHostChange, true);
    announce (context);
}

ClapPlugin& self (const clap_plugin* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

// Holds the framework's message lock on a main-thread call that touches the processor or the
// editor; free when the host's main thread is the message thread.
using MessageLock = juce::MessageManagerLock;
} // namespace

const clap_plugin_descriptor ClapPlugin::descriptor = {
    CLAP_VERSION_INIT,
    "invalid.vorn.vorn-ketra",
    "Vorn_Ketra",
    "Vorn Audio",
    "https://vorn.invalid",
    "",
    "https://vorn.invalid",
    VK_CLAP_VERSION,
    "Separates the harmonic and ketra parts of a sound and mixes them",
    const_cast<const char**> (features),
};

ClapPlugin::ClapPlugin (const clap_host* hostIn)
    : host (hostIn)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin* p) { return self (p).init(); };
    plugin.destroy = [] (const clap_plugin* p) { delete &self (p); };
    plugin.activate = [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFramesIn)
    { return self (p).activate (rate, minFrames, maxFramesIn); };
    plugin.deactivate = [] (const clap_plugin* p) { self (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin* p) { return self (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin* p) { self (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin* p) { self (p).reset(); };
    plugin.process = [] (const clap_plugin* p, const clap_process* data)
    { return data != nullptr ? self (p).process (*data) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [] (const clap_plugin* p, const char* id) { return self (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin* p) { self (p).onMainThread(); };
}

ClapPlugin::~ClapPlugin()
{
    destroying = true;
    if (processor != nullptr)
    {
        const MessageLock lock;
        for (auto* parameter : tableParameters)
            parameter->removeListener (this);
        editor.reset();
        processor.reset();
    }
    // Unregisters the host timer (a main-thread call, as destroy is) and stops the private
    // message thread with the last instance.
    messageLoop.reset();
}

template <typename Extension>
const Extension* ClapPlugin::hostExtension (const char* id) const
{
    return host->get_extension != nullptr ? static_cast<const Extension*> (host->get_extension (host, id)) : nullptr;
}

bool ClapPlugin::isMainThread() const noexcept
{
    if (hostThreadCheck != nullptr)
        return hostThreadCheck->is_main_thread (host);
    return std::this_thread::get_id() == creatingThread;
}

bool ClapPlugin::isAudioThread() const noexcept
{
    if (hostThreadCheck != nullptr)
        return hostThreadCheck->is_audio_thread (host);
    return std::this_thread::get_id() != creatingThread;
}

bool ClapPlugin::init()
{
    hostThreadCheck = hostExtension<clap_host_thread_check> (CLAP_EXT_THREAD_CHECK);
    if (hostThreadCheck != nullptr && (hostThreadCheck->is_main_thread == nullptr || hostThreadCheck->is_audio_thread == nullptr))
        hostThreadCheck = nullptr;
    if (! isMainThread())
        return false;

    hostTimers = hostExtension<clap_host_timer_support> (CLAP_EXT_TIMER_SUPPORT);
    if (hostTimers != nullptr && (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
        hostTimers = nullptr;
    hostLatency = hostExtension<clap_host_latency> (CLAP_EXT_LATENCY);
    hostParams = hostExtension<clap_host_params> (CLAP_EXT_PARAMS);
    hostState = hostExtension<clap_host_state> (CLAP_EXT_STATE);
    hostGui = hostExtension<clap_host_gui> (CLAP_EXT_GUI);

    messageLoop = std::make_unique<ClapMessageLoop> (*host, hostTimers);

    const MessageLock lock;
    vornKetraHostChangeScope = hostChangeScope;
    processor.reset (dynamic_cast<VornKetraAudioProcessor*> (createPluginFilter()));
    if (processor == nullptr)
        return false;

    // Every bus on, stereo: the main pair, and the parts, which cost nothing unless the host
    // gives them buffers.
    auto layout = processor->getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    if (! processor->setBusesLayout (layout))
        return false;

    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const juce::String id (table[i].id.data(), table[i].id.size());
        tableParameters[i] = processor->parameters.getParameter (id);
        if (tableParameters[i] == nullptr)
            return false;
        tableParameters[i]->addListener (this);
    }
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t, uint32_t maxFramesIn)
{
    if (active || ! isMainThread() || sampleRate <= 0.0 || maxFramesIn == 0)
        return false;
    maxFrames = maxFramesIn;
    {
        const MessageLock lock;
        processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
        processor->prepareToPlay (sampleRate, (int) maxFrames);
    }
    scratch.assign ((size_t) numBufferChannels * maxFrames, 0.0f);
    noMidi.ensureSize (1);
    active = true;

    // The new value, which the host reads after activating; a host that kept the old one hears
    // of the change.
    const int latency = processor->getLatency();
    const bool changed = reportedLatency >= 0 && latency != reportedLatency;
    reportedLatency = latency;
    if (changed && hostLatency != nullptr)
        hostLatency->changed (host);
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active || ! isMainThread())
        return;
    active = false;
    {
        const MessageLock lock;
        processor->releaseResources();
    }
    // A latency the audio thread changed (the restart the plug-in asked for): told while
    // deactivated, as CLAP wants it.
    const int latency = processor->getLatency();
    if (reportedLatency >= 0 && latency != reportedLatency)
    {
        reportedLatency = latency;
        if (hostLatency != nullptr)
            hostLatency->changed (host);
    }
}

bool ClapPlugin::startProcessing()
{
    return active;
}

void ClapPlugin::stopProcessing() {}

void ClapPlugin::reset()
{
    // The framework's reset, as the other formats' wrappers call it.
    if (active)
        processor->reset();
}

void ClapPlugin::requestMainThreadCallback() noexcept
{
    if (! destroying && ! callbackRequested.exchange (true))
        host->request_callback (host);
}

void ClapPlugin::noteLatency() noexcept
{
    if (processor->getLatency() != reportedLatency && ! latencyCheckRequested.exchange (true))
        requestMainThreadCallback();
}

void ClapPlugin::onMainThread()
{
    callbackRequested = false;
    if (destroying || ! isMainThread())
        return;

    if (dirtyRequested.exchange (false) && hostState != nullptr)
        hostState->mark_dirty (host);

    if (latencyCheckRequested.exchange (false) && reportedLatency >= 0
        && processor->getLatency() != reportedLatency)
    {
        // The host deactivates and activates again; deactivate tells it the new value.
        if (active)
            host->request_restart (host);
        else if (hostLatency != nullptr)
        {
            reportedLatency = processor->getLatency();
            hostLatency->changed (host);
        }
    }
}

void ClapPlugin::applyEvent (const clap_event_header& header) noexcept
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE
        || header.size < sizeof (clap_event_param_value))
        return;
    const auto& event = reinterpret_cast<const clap_event_param_value&> (header);
    const auto index = parameterMap.indexOf (event.param_id);
    if (! index)
        return;
    const double value = parameterMap.legalValue (*index, event.value);
    if (parameterMap.isBypass (*index))
        bypassed.store (value >= 0.5, std::memory_order_relaxed);
    else
    {
        auto& parameter = *tableParameters[*index];
        vornKetraSetValueFromAudioThread (parameter, parameter.convertTo0to1 ((float) value));
    }
}

void ClapPlugin::renderSegment (uint32_t start, uint32_t length) noexcept
{
    if (length == 0)
        return;
    std::array<float*, numBufferChannels> channels {};
    for (int c = 0; c < numBufferChannels; ++c)
        channels[(size_t) c] = blockChannels[(size_t) c] + start;
    juce::AudioBuffer<float> buffer (channels.data(), numBufferChannels, (int) length);
    if (bypassed.load (std::memory_order_relaxed))
        processor->processBlockBypassed (buffer, noMidi);
    else
        processor->processBlock (buffer, noMidi);
}

clap_process_status ClapPlugin::process (const clap_process& data) noexcept
{
    // A host that names its threads gets no audio from any other.
    if (! active || data.frames_count > maxFrames || (hostThreadCheck != nullptr && ! isAudioThread()))
        return CLAP_PROCESS_ERROR;
    const uint32_t frames = data.frames_count;

    // The main pair: the host's input copied into the output, which the processor works on in
    // place; a missing channel reads silence from scratch and writes into scratch.
    const clap_audio_buffer* in = data.audio_inputs_count > 0 ? &data.audio_inputs[0] : nullptr;
    const clap_audio_buffer* out = data.audio_outputs_count > 0 ? &data.audio_outputs[0] : nullptr;
    const auto scratchChannel = [this] (int c) { return scratch.data() + (size_t) c * maxFrames; };
    const auto hostChannel = [] (const clap_audio_buffer* b, uint32_t c) -> float*
    { return b != nullptr && b->data32 != nullptr && c < b->channel_count ? b->data32[c] : nullptr; };

    for (uint32_t c = 0; c < 2; ++c)
    {
        float* dest = hostChannel (out, c);
        if (dest == nullptr)
            dest = scratchChannel ((int) c);
        // A mono port: the second channel runs on silence (each channel is processed alone).
        const float* src = hostChannel (in, c);
        if (src == nullptr)
            std::fill_n (dest, frames, 0.0f);
        else if (src != dest)
            std::memmove (dest, src, frames * sizeof (float));
        blockChannels[c] = dest;
    }

    // The part outputs the host gave buffers for; the others are left out of the work.
    uint32_t connected = 1;
    for (uint32_t part = 1; part <= 2; ++part)
    {
        const clap_audio_buffer* bus = part < data.audio_outputs_count ? &data.audio_outputs[part] : nullptr;
        bool any = false;
        for (uint32_t c = 0; c < 2; ++c)
        {
            float* dest = hostChannel (bus, c);
            any = any || dest != nullptr;
            blockChannels[2 * part + c] = dest != nullptr ? dest : scratchChannel ((int) (2 * part + c));
        }
        if (any)
            connected |= 1u << part;
    }
    processor->setConnectedOutputBuses (connected);

    // Parameter changes take effect at their own sample: the block runs in pieces between them.
    uint32_t position = 0;
    if (data.in_events != nullptr)
    {
        const uint32_t numEvents = data.in_events->size (data.in_events);
        for (uint32_t i = 0; i < numEvents; ++i)
        {
            const auto* header = data.in_events->get (data.in_events, i);
            if (header == nullptr)
                continue;
            const uint32_t time = std::clamp (header->time, position, frames);
            renderSegment (position, time - position);
            position = time;
            applyEvent (*header);
        }
    }
    renderSegment (position, frames - position);

    if (data.out_events != nullptr)
        outgoing.sendTo (*data.out_events);
    noteLatency();
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::flush (const clap_input_events* in, const clap_output_events* out) noexcept
{
    if (in != nullptr)
    {
        const uint32_t numEvents = in->size (in);
        for (uint32_t i = 0; i < numEvents; ++i)
            if (const auto* header = in->get (in, i))
                applyEvent (*header);
    }
    if (out != nullptr)
        outgoing.sendTo (*out);
}

int ClapPlugin::tableIndexOf (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < tableParameters.size(); ++i)
        if (tableParameters[i]->getParameterIndex() == parameterIndex)
            return (int) i;
    return -1;
}

void ClapPlugin::parameterValueChanged (int parameterIndex, float newValue)
{
    const int i = tableIndexOf (parameterIndex);
    if (i < 0 || announcingHostChange || destroying)
        return;
    auto& parameter = *tableParameters[(size_t) i];
    const double plain = parameterMap.legalValue ((size_t) i, parameter.convertFrom0to1 (newValue));
    outgoing.push (ClapOutgoingEvents::Kind::value, parameterMap.idAt ((size_t) i), plain);
    if (hostParams != nullptr)
        hostParams->request_flush (host);
    dirtyRequested = true;
    requestMainThreadCallback();
}

void ClapPlugin::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    const int i = tableIndexOf (parameterIndex);
    if (i < 0 || announcingHostChange || destroying)
        return;
    outgoing.push (gestureIsStarting ? ClapOutgoingEvents::Kind::gestureBegin : ClapOutgoingEvents::Kind::gestureEnd,
                   parameterMap.idAt ((size_t) i), 0.0);
    if (hostParams != nullptr)
        hostParams->request_flush (host);
}

bool ClapPlugin::getParamInfo (uint32_t index, clap_param_info* info) const
{
    if (info == nullptr || index >= ClapParameterMap::count)
        return false;
    parameterMap.fillInfo (index, *info);
    return true;
}

bool ClapPlugin::getParamValue (clap_id id, double* value) const
{
    const auto index = parameterMap.indexOf (id);
    if (! index || value == nullptr)
        return false;
    if (parameterMap.isBypass (*index))
        *value = bypassed.load() ? 1.0 : 0.0;
    else
    {
        const auto& parameter = *tableParameters[*index];
        *value = parameterMap.legalValue (*index, parameter.convertFrom0to1 (parameter.getValue()));
    }
    return true;
}

bool ClapPlugin::valueToText (clap_id id, double value, char* text, uint32_t size) const
{
    const auto index = parameterMap.indexOf (id);
    if (! index || text == nullptr || size == 0)
        return false;
    const auto s = parameterMap.toText (*index, parameterMap.legalValue (*index, value));
    const size_t n = std::min ((size_t) size - 1, s.size());
    std::memcpy (text, s.data(), n);
    text[n] = '\0';
    return true;
}

bool ClapPlugin::textToValue (clap_id id, const char* text, double* value) const
{
    const auto index = parameterMap.indexOf (id);
    if (! index || value == nullptr)
        return false;
    const auto v = parameterMap.fromText (*index, text);
    if (! v)
        return false;
    *value = *v;
    return true;
}

bool ClapPlugin::saveState (const clap_ostream* stream)
{
    if (stream == nullptr || ! isMainThread())
        return false;
    juce::MemoryBlock blob;
    {
        const MessageLock lock;
        const juce::ScopedValueSetter<bool> scope (announcingHostChange, true);
        processor->getStateInformation (blob);
    }
    const auto state = ClapStateFormat::write (blob, bypassed.load());
    const auto* bytes = static_cast<const char*> (state.getData());
    for (size_t done = 0; done < state.getSize();)
    {
        const int64_t n = stream->write (stream, bytes + done, state.getSize() - done);
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

bool ClapPlugin::loadState (const clap_istream* stream)
{
    if (stream == nullptr || ! isMainThread())
        return false;
    std::vector<char> bytes;
    char chunk[4096];
    for (;;)
    {
        const int64_t n = stream->read (stream, chunk, sizeof (chunk));
        if (n < 0 || bytes.size() + (size_t) n > maxStateSize)
            return false;
        if (n == 0)
            break;
        bytes.insert (bytes.end(), chunk, chunk + n);
    }

    const auto parts = ClapStateFormat::read (bytes.data(), bytes.size());
    if (! parts)
        return false;
    // The processor ignores what isn't its own state; the host must hear of that, and nothing
    // may change.
    const auto tree = juce::ValueTree::readFromData (bytes.data(), parts->blobSize);
    {
        const MessageLock lock;
        if (! tree.isValid() || tree.getType() != processor->parameters.state.getType()
            || (int) tree.getProperty ("version", 0) != VornKetraAudioProcessor::stateVersion)
            return false;
        const juce::ScopedValueSetter<bool> scope (announcingHostChange, true);
        processor->setStateInformation (bytes.data(), (int) parts->blobSize);
    }
    bypassed = parts->bypassed.value_or (false);
    if (hostParams != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

uint32_t ClapPlugin::countPorts (bool isInput) const
{
    return isInput ? 1 : 3;
}

bool ClapPlugin::getPort (uint32_t index, bool isInput, clap_audio_port_info* info) const
{
    if (info == nullptr || index >= countPorts (isInput))
        return false;
    static const char* const names[] = { "Output", "Harmonic", "Ketra" };
    *info = {};
    info->id = index;
    std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : names[index]);
    info->flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    info->in_place_pair = index == 0 ? 0 : CLAP_INVALID_ID;
    return true;
}

uint32_t ClapPlugin::getLatency() const
{
    return (uint32_t) std::max (0, processor->getLatency());
}

bool ClapPlugin::createEditor (const char* api, bool isFloating)
{
    if (api == nullptr || std::strcmp (api, CLAP_WINDOW_API_X11) != 0 || isFloating || editor != nullptr || ! isMainThread())
        return false;
    const MessageLock lock;
    editor = std::make_unique<ClapEditor> (*processor);
    if (! editor->isValid())
        editor.reset();
    return editor != nullptr;
}

void ClapPlugin::destroyEditor()
{
    if (! isMainThread())
        return;
    const MessageLock lock;
    editor.reset();
}

const void* ClapPlugin::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    static const clap_plugin_params params = {
        [] (const clap_plugin*) { return (uint32_t) ClapParameterMap::count; },
        [] (const clap_plugin* p, uint32_t index, clap_param_info* info) { return self (p).getParamInfo (index, info); },
        [] (const clap_plugin* p, clap_id param, double* value) { return self (p).getParamValue (param, value); },
        [] (const clap_plugin* p, clap_id param, double value, char* text, uint32_t size)
        { return self (p).valueToText (param, value, text, size); },
        [] (const clap_plugin* p, clap_id param, const char* text, double* value) { return self (p).textToValue (param, text, value); },
        [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) { self (p).flush (in, out); },
    };
    static const clap_plugin_state state = {
        [] (const clap_plugin* p, const clap_ostream* stream) { return self (p).saveState (stream); },
        [] (const clap_plugin* p, const clap_istream* stream) { return self (p).loadState (stream); },
    };
    static const clap_plugin_audio_ports audioPorts = {
        [] (const clap_plugin* p, bool isInput) { return self (p).countPorts (isInput); },
        [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
        { return self (p).getPort (index, isInput, info); },
    };
    static const clap_plugin_latency latency = {
        [] (const clap_plugin* p) { return self (p).getLatency(); },
    };
    static const clap_plugin_timer_support timerSupport = {
        [] (const clap_plugin* p, clap_id timerId)
        {
            auto& s = self (p);
            if (s.messageLoop != nullptr && s.isMainThread())
                s.messageLoop->onTimer (timerId);
        },
    };
    static const clap_plugin_gui gui = {
        [] (const clap_plugin*, const char* api, bool isFloating)
        { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating; },
        [] (const clap_plugin*, const char** api, bool* isFloating)
        {
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *isFloating = false;
            return true;
        },
        [] (const clap_plugin* p, const char* api, bool isFloating) { return self (p).createEditor (api, isFloating); },
        [] (const clap_plugin* p) { self (p).destroyEditor(); },
        [] (const clap_plugin* p, double scale)
        {
            auto& s = self (p);
            const MessageLock lock;
            return s.editor != nullptr && s.editor->setScale (scale);
        },
        [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
        {
            auto& s = self (p);
            if (s.editor == nullptr || width == nullptr || height == nullptr)
                return false;
            const MessageLock lock;
            s.editor->getSize (*width, *height);
            return true;
        },
        [] (const clap_plugin* p) { return self (p).editor != nullptr; },
        [] (const clap_plugin* p, clap_gui_resize_hints* hints)
        {
            auto& s = self (p);
            if (s.editor == nullptr || hints == nullptr)
                return false;
            s.editor->getResizeHints (*hints);
            return true;
        },
        [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
        {
            auto& s = self (p);
            if (s.editor == nullptr || width == nullptr || height == nullptr)
                return false;
            s.editor->adjustSize (*width, *height);
            return true;
        },
        [] (const clap_plugin* p, uint32_t width, uint32_t height)
        {
            auto& s = self (p);
            const MessageLock lock;
            return s.editor != nullptr && s.editor->setSize (width, height);
        },
        [] (const clap_plugin* p, const clap_window* window)
        {
            auto& s = self (p);
            if (s.editor == nullptr || window == nullptr || window->api == nullptr
                || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || ! s.isMainThread())
                return false;
            const MessageLock lock;
            return s.editor->setParent (window->x11);
        },
        [] (const clap_plugin*, const clap_window*) { return false; },
        [] (const clap_plugin*, const char*) {},
        [] (const clap_plugin* p)
        {
            auto& s = self (p);
            const MessageLock lock;
            return s.editor != nullptr && s.editor->show();
        },
        [] (const clap_plugin* p)
        {
            auto& s = self (p);
            const MessageLock lock;
            return s.editor != nullptr && s.editor->hide();
        },
    };

    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latency;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &gui;
    return nullptr;
}
} // namespace vk
