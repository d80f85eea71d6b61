#include "tests/clap/ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

namespace vktest::clap
{
thread_local bool Host::inAudioCall = false;

namespace
{
Host& hostOf (const clap_host* h) { return *static_cast<Host*> (h->host_data); }

// Calls CLAP allows on the main thread only; request_flush anywhere but the audio thread.
const char* const mainThreadOnly[] = { "params.rescan",       "params.clear",      "latency.changed",
                                       "state.mark_dirty",    "timer.register",    "timer.unregister",
                                       "gui.resize_hints_changed", "gui.closed",   "audio_ports.rescan" };
} // namespace

Module::Module (const std::string& path)
{
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }
    pluginEntry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
    if (pluginEntry == nullptr || ! pluginEntry->init (path.c_str()))
    {
        loadError = "no clap_entry, or its init failed";
        pluginEntry = nullptr;
        return;
    }
    pluginFactory = static_cast<const clap_plugin_factory*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
        loadError = "no plug-in factory";
}

Module::~Module()
{
    if (pluginEntry != nullptr)
        pluginEntry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

Host::Host (bool offerTimerSupport)
    : offerTimers (offerTimerSupport)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "vk clap test host";
    host.vendor = "Vorn Audio";
    host.url = "";
    host.version = "1.0";
    host.get_extension = [] (const clap_host* h, const char* id) { return hostOf (h).getExtension (id); };
    host.request_restart = [] (const clap_host* h) { hostOf (h).record ("request_restart"); };
    host.request_process = [] (const clap_host* h) { hostOf (h).record ("request_process"); };
    host.request_callback = [] (const clap_host* h)
    {
        hostOf (h).record ("request_callback");
        hostOf (h).callbackRequested = true;
    };

    threadCheck.is_main_thread = [] (const clap_host* h)
    {
        auto& self = hostOf (h);
        return std::this_thread::get_id() == self.mainThread && ! inAudioCall;
    };
    threadCheck.is_audio_thread = [] (const clap_host*) { return inAudioCall; };

    timerSupport.register_timer = [] (const clap_host* h, uint32_t periodMs, clap_id* id)
    {
        auto& self = hostOf (h);
        self.record ("timer.register");
        *id = self.nextTimerId++;
        self.timers.push_back ({ *id, std::max (1u, periodMs), std::chrono::steady_clock::now() });
        return true;
    };
    timerSupport.unregister_timer = [] (const clap_host* h, clap_id id)
    {
        auto& self = hostOf (h);
        self.record ("timer.unregister");
        const auto before = self.timers.size();
        self.timers.erase (std::remove_if (self.timers.begin(), self.timers.end(), [id] (const Timer& t) { return t.id == id; }),
                           self.timers.end());
        return self.timers.size() < before;
    };

    params.rescan = [] (const clap_host* h, clap_param_rescan_flags) { hostOf (h).record ("params.rescan"); };
    params.clear = [] (const clap_host* h, clap_id, clap_param_clear_flags) { hostOf (h).record ("params.clear"); };
    params.request_flush = [] (const clap_host* h) { hostOf (h).record ("params.request_flush"); };
    latency.changed = [] (const clap_host* h) { hostOf (h).record ("latency.changed"); };
    state.mark_dirty = [] (const clap_host* h) { hostOf (h).record ("state.mark_dirty"); };
    gui.resize_hints_changed = [] (const clap_host* h) { hostOf (h).record ("gui.resize_hints_changed"); };
    gui.request_resize = [] (const clap_host* h, uint32_t, uint32_t)
    {
        hostOf (h).record ("gui.request_resize");
        return false;
    };
    gui.request_show = [] (const clap_host* h)
    {
        hostOf (h).record ("gui.request_show");
        return false;
    };
    gui.request_hide = [] (const clap_host* h)
    {
        hostOf (h).record ("gui.request_hide");
        return false;
    };
    gui.closed = [] (const clap_host* h, bool) { hostOf (h).record ("gui.closed"); };
    audioPorts.is_rescan_flag_supported = [] (const clap_host*, uint32_t) { return false; };
    audioPorts.rescan = [] (const clap_host* h, uint32_t) { hostOf (h).record ("audio_ports.rescan"); };
}

const void* Host::getExtension (const char* id) const
{
    if (destroyed)
        const_cast<Host*> (this)->record ("get_extension");
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
        return &threadCheck;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return offerTimers ? &timerSupport : nullptr;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latency;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &state;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &gui;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPorts;
    return nullptr;
}

void Host::record (const char* name)
{
    const size_t i = numRecorded.fetch_add (1);
    if (i >= recorded.size())
        return;
    recorded[i] = { name, std::this_thread::get_id() == mainThread && ! inAudioCall, inAudioCall, destroyed.load() };
}

std::vector<HostCall> Host::calls() const
{
    const size_t n = std::min (numRecorded.load(), recorded.size());
    return { recorded.begin(), recorded.begin() + (std::ptrdiff_t) n };
}

bool Host::wasCalled (const std::string& name) const
{
    for (const auto& call : calls())
        if (name == call.name)
            return true;
    return false;
}

std::string Host::misplacedCalls() const
{
    std::string text;
    for (const auto& call : calls())
    {
        const bool mainOnly = std::any_of (std::begin (mainThreadOnly), std::end (mainThreadOnly),
                                           [&call] (const char* n) { return std::strcmp (n, call.name) == 0; });
        const bool notAudio = std::strcmp (call.name, "params.request_flush") == 0;
        if ((mainOnly && ! call.onMainThread) || (notAudio && call.onAudioThread) || call.afterDestroy)
            text += std::string (call.name) + (call.afterDestroy ? " after destroy" : " on the wrong thread") + "; ";
    }
    return text;
}

void Host::pump (const clap_plugin* plugin, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    do
    {
        if (plugin != nullptr && callbackRequested.exchange (false))
            plugin->on_main_thread (plugin);
        const auto now = std::chrono::steady_clock::now();
        auto* timerExt = plugin != nullptr
                             ? static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT))
                             : nullptr;
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].due <= now && timerExt != nullptr)
            {
                timers[i].due = now + std::chrono::milliseconds (timers[i].periodMs);
                timerExt->on_timer (plugin, timers[i].id);
            }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (std::chrono::steady_clock::now() < end);
}

EventList::EventList()
{
    in.ctx = this;
    in.size = [] (const clap_input_events* list) { return static_cast<const EventList*> (list->ctx)->used; };
    in.get = [] (const clap_input_events* list, uint32_t index) -> const clap_event_header*
    {
        auto* self = static_cast<const EventList*> (list->ctx);
        return index < self->used ? &self->events[index].header : nullptr;
    };
}

void EventList::addValue (clap_id id, uint32_t time, double value)
{
    if (used >= events.size())
        return;
    auto& e = events[used++];
    e = {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    e.note_id = e.port_index = e.channel = e.key = -1;
    e.value = value;
}

OutputEvents::OutputEvents()
{
    out.ctx = this;
    out.try_push = [] (const clap_output_events* list, const clap_event_header* header)
    {
        auto* self = static_cast<OutputEvents*> (list->ctx);
        if (self->used >= self->events.size() || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;
        Event e { header->type, 0, 0.0 };
        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value*> (header);
            e.id = v->param_id;
            e.value = v->value;
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
            e.id = reinterpret_cast<const clap_event_param_gesture*> (header)->param_id;
        self->events[self->used++] = e;
        return true;
    };
}

std::vector<OutputEvents::Event> OutputEvents::take()
{
    std::vector<Event> result (events.begin(), events.begin() + used);
    used = 0;
    return result;
}

Instance::Instance (Module& module, Host& hostIn)
    : host (hostIn)
{
    if (module.factory() == nullptr)
        return;
    const auto* desc = module.factory()->get_plugin_descriptor (module.factory(), 0);
    plugin = module.factory()->create_plugin (module.factory(), host.get(), desc->id);
    if (plugin != nullptr && ! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Instance::~Instance()
{
    destroy();
}

bool Instance::activate (double sampleRate, uint32_t maxFrames)
{
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active;
}

void Instance::deactivate()
{
    if (processing)
    {
        Host::inAudioCall = true;
        plugin->stop_processing (plugin);
        Host::inAudioCall = false;
        processing = false;
    }
    if (active)
        plugin->deactivate (plugin);
    active = false;
}

void Instance::destroy()
{
    if (plugin == nullptr)
        return;
    deactivate();
    plugin->destroy (plugin);
    host.markDestroyed();
    plugin = nullptr;
}

clap_process_status Instance::process (const std::vector<float*>& in, const std::vector<float*>& out, uint32_t frames,
                                       const EventList* events, float** harmonic, float** ketra, OutputEvents* outEvents)
{
    static const EventList noEvents;
    static OutputEvents discard;
    clap_audio_buffer inputs[1] {};
    clap_audio_buffer outputs[3] {};
    inputs[0].data32 = const_cast<float**> (in.data());
    inputs[0].channel_count = (uint32_t) in.size();
    outputs[0].data32 = const_cast<float**> (out.data());
    outputs[0].channel_count = (uint32_t) out.size();
    float** parts[] = { harmonic, ketra };
    for (int p = 0; p < 2; ++p)
    {
        outputs[1 + p].data32 = parts[p];
        outputs[1 + p].channel_count = parts[p] != nullptr ? 2 : 0;
    }

    clap_process data {};
    data.steady_time = -1;
    data.frames_count = frames;
    data.audio_inputs = inputs;
    data.audio_outputs = outputs;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 3;
    data.in_events = (events != nullptr ? events : &noEvents)->input();
    data.out_events = (outEvents != nullptr ? outEvents : &discard)->output();

    Host::inAudioCall = true;
    if (! processing)
        processing = plugin->start_processing (plugin);
    const auto status = plugin->process (plugin, &data);
    Host::inAudioCall = false;
    return status;
}

void Instance::flush (const EventList& events, OutputEvents* outEvents)
{
    static OutputEvents discard;
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    params->flush (plugin, events.input(), (outEvents != nullptr ? outEvents : &discard)->output());
}

std::optional<clap_id> Instance::paramId (const std::string& name) const
{
    const auto* params = extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        if (params->get_info (plugin, i, &info) && name == info.name)
            return info.id;
    }
    return std::nullopt;
}

double Instance::value (clap_id id) const
{
    double v = -1.0e9;
    extension<clap_plugin_params> (CLAP_EXT_PARAMS)->get_value (plugin, id, &v);
    return v;
}

uint32_t Instance::latency() const
{
    return extension<clap_plugin_latency> (CLAP_EXT_LATENCY)->get (plugin);
}

std::vector<char> Instance::saveState() const
{
    std::vector<char> bytes;
    clap_ostream stream { &bytes, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                          {
                              auto* out = static_cast<std::vector<char>*> (s->ctx);
                              // A host that takes the bytes in small pieces.
                              const auto n = std::min<uint64_t> (size, 100);
                              out->insert (out->end(), static_cast<const char*> (data), static_cast<const char*> (data) + n);
                              return (int64_t) n;
                          } };
    if (! extension<clap_plugin_state> (CLAP_EXT_STATE)->save (plugin, &stream))
        bytes.clear();
    return bytes;
}

bool Instance::loadState (const std::vector<char>& bytes) const
{
    struct Reader
    {
        const std::vector<char>& bytes;
        size_t position = 0;
    } reader { bytes };
    clap_istream stream { &reader, [] (const clap_istream* s, void* data, uint64_t size) -> int64_t
                          {
                              auto* r = static_cast<Reader*> (s->ctx);
                              // A host that hands the bytes over in small pieces.
                              const auto n = std::min<uint64_t> ({ size, 77, r->bytes.size() - r->position });
                              if (n > 0) // an empty state has no bytes to point at
                                  std::memcpy (data, r->bytes.data() + r->position, n);
                              r->position += n;
                              return (int64_t) n;
                          } };
    return extension<clap_plugin_state> (CLAP_EXT_STATE)->load (plugin, &stream);
}

int countThreads()
{
    int n = 0;
    if (DIR* dir = opendir ("/proc/self/task"))
    {
        while (const dirent* e = readdir (dir))
            if (e->d_name[0] != '.')
                ++n;
        closedir (dir);
    }
    return n;
}
} // namespace vktest::clap
