/*
 * Provides a minimal Linux VST3 host for tests: it loads a bundle's shared library, makes one
 * plug-in instance, and feeds it audio, parameter changes and state. HostContext answers the
 * plug-in's calls into the host and records each component-handler call with its thread and
 * whether it came after teardown began. RunLoop stands in for a host event loop that only runs
 * when a test pumps it. Instance drives the plug-in through its life: the constructor, then
 * setBuses, then prepare, before any process, reactivate or editor call; tearDown undoes it all
 * and may be called more than once.
 */
#include "hosttest/vst3/Vst3Host.h"

#include <map>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>

namespace vk::vst3
{
namespace
{
// Compares a raw interface id against an SDK FUID by turning the FUID into its TUID form first.
bool sameIid (const TUID a, const FUID& b)
{
    return FUnknownPrivate::iidEqual (a, b.toTUID());
}

// Hands out an interface the usual COM way: the caller gets one new reference, so it must release
// it.
template <typename Interface>
tresult answer (void** obj, Interface* self)
{
    self->addRef();
    *obj = self;
    return kResultOk;
}

// Reference counting for the host's objects that plug-ins own a share of.
template <typename Interface>
class Counted : public Interface
{
public:
    virtual ~Counted() = default;
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    // Only the wrapped interface and FUnknown are offered; every other request gets a null
    // pointer.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (sameIid (iid, Interface::iid) || sameIid (iid, FUnknown::iid))
            return answer (obj, static_cast<Interface*> (this));
        *obj = nullptr;
        return kNoInterface;
    }

private:
    std::atomic<uint32> refs { 1 };
};

// The attribute list and the message the plug-in's two halves send each other through the host.
class AttributeList final : public Counted<Vst::IAttributeList>
{
public:
    // Each value kind has its own map, so an id set as an int is not found by getFloat.
    tresult PLUGIN_API setInt (AttrID id, int64 v) override { ints[id] = v; return kResultOk; }
    tresult PLUGIN_API getInt (AttrID id, int64& v) override { return get (ints, id, v); }
    tresult PLUGIN_API setFloat (AttrID id, double v) override { floats[id] = v; return kResultOk; }
    tresult PLUGIN_API getFloat (AttrID id, double& v) override { return get (floats, id, v); }
    // Copies the characters up to the terminator and stores the terminator too; a null text is
    // stored as an empty string.
    tresult PLUGIN_API setString (AttrID id, const Vst::TChar* text) override
    {
        std::vector<Vst::TChar> t;
        for (; text != nullptr && *text != 0; ++text)
            t.push_back (*text);
        t.push_back (0);
        strings[id] = t;
        return kResultOk;
    }
    tresult PLUGIN_API getString (AttrID id, Vst::TChar* text, uint32 sizeInBytes) override
    {
        const auto it = strings.find (id);
        // A buffer too small for even a terminator gets nothing.
        if (it == strings.end() || sizeInBytes < sizeof (Vst::TChar))
            return kResultFalse;
        // Copies at most as many characters as fit, counting the stored terminator, then forces
        // the last copied slot to zero. For stored "abc" and a 6-byte buffer there are 3 slots, so
        // the caller gets "ab".
        const auto n = std::min<size_t> (it->second.size(), sizeInBytes / sizeof (Vst::TChar));
        std::copy_n (it->second.begin(), n, text);
        text[n - 1] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary (AttrID id, const void* data, uint32 size) override
    {
        binaries[id].assign ((const char*) data, (const char*) data + size);
        return kResultOk;
    }
    // The pointer handed back points into this list's own storage, so it stays valid only until
    // that id is set again or the list is destroyed.
    tresult PLUGIN_API getBinary (AttrID id, const void*& data, uint32& size) override
    {
        const auto it = binaries.find (id);
        if (it == binaries.end())
            return kResultFalse;
        data = it->second.data();
        size = (uint32) it->second.size();
        return kResultOk;
    }

private:
    template <typename Map, typename Value>
    static tresult get (const Map& map, AttrID id, Value& v)
    {
        const auto it = map.find (id);
        if (it == map.end())
            return kResultFalse;
        v = it->second;
        return kResultOk;
    }
    std::map<std::string, int64> ints;
    std::map<std::string, double> floats;
    std::map<std::string, std::vector<Vst::TChar>> strings;
    std::map<std::string, std::vector<char>> binaries;
};

// Holds the one reference made with its attribute list and drops it on destruction; getAttributes
// hands the list out without adding a reference.
class Message final : public Counted<Vst::IMessage>
{
public:
    ~Message() override { attributes->release(); }
    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id is stored as the empty string, so getMessageID never returns null.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

private:
    std::string id;
    AttributeList* attributes = new AttributeList();
};
} // namespace

//==============================================================================
tresult RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Handlers are kept in registration order; the same handler may be registered for several
    // descriptors, and unregistering removes all of them.
    if (handler == nullptr)
        return kInvalidArgument;
    handlers.emplace_back (handler, fd);
    return kResultTrue;
}

tresult RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const auto& h) { return h.first == handler; }),
                    handlers.end());
    return kResultTrue;
}

// A zero interval is refused, since such a timer would fire on every pass of pump. The first
// firing is one interval after registration.
tresult RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms)
{
    if (handler == nullptr || ms == 0)
        return kInvalidArgument;
    timers.push_back ({ handler, (int) ms, std::chrono::steady_clock::now() + std::chrono::milliseconds (ms) });
    return kResultTrue;
}

tresult RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return kResultTrue;
}

tresult RunLoop::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, Linux::IRunLoop::iid) || sameIid (iid, FUnknown::iid))
        return answer (obj, static_cast<Linux::IRunLoop*> (this));
    *obj = nullptr;
    return kNoInterface;
}

// Runs timers and descriptor callbacks on the calling thread until the given time has passed. It
// always makes one last pass over the timers at the end, so pump (0) or pump (1) still fires any
// timer that is already due.
void RunLoop::pump (int milliseconds)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds (milliseconds);
    for (;;)
    {
        const auto now = clock::now();
        // Timers first: a handler may unregister itself or another one while it runs.
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].due <= now)
            {
                // The next due time counts from now, not from the missed due time, so a late timer
                // fires once rather than catching up.
                timers[i].due = now + std::chrono::milliseconds (timers[i].intervalMs);
                // The handler is copied out before the call because onTimer may unregister timers,
                // which shifts or shrinks the vector.
                auto* handler = timers[i].handler;
                handler->onTimer();
            }
        if (now >= end)
            return;

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.second, POLLIN, 0 });
        // Waits at most 5 ms per poll so timers stay close to their due times. For pump (12) that
        // is waits of about 5, 5 and 2 ms before the final timer pass.
        const auto wait = std::min<long> (5, std::chrono::duration_cast<std::chrono::milliseconds> (end - now).count());
        if (::poll (fds.data(), fds.size(), (int) std::max (0L, wait)) > 0)
        {
            // Callbacks run over a copy of the handler list, because a callback may register or
            // unregister handlers while the loop walks it.
            const auto snapshot = handlers;
            for (size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    for (const auto& h : snapshot)
                        if (h.second == fds[i].fd)
                            h.first->onFDIsSet (h.second);
        }
    }
}

//==============================================================================
HostContext::HostContext (bool offerRunLoopIn) : uiThread (std::this_thread::get_id()), offerRunLoop (offerRunLoopIn) {}

// Widens the ASCII name byte by byte into the UTF-16 buffer and stops after copying the
// terminator; the name is far shorter than the 128 slots.
tresult HostContext::getName (Vst::String128 name)
{
    const char* text = "Vorn Ketra test host";
    for (int i = 0; i < 128; ++i)
    {
        name[i] = (Vst::TChar) text[i];
        if (text[i] == 0)
            break;
    }
    return kResultOk;
}

// Only messages and attribute lists are made, and only when the class id and the interface id both
// name the same interface. The new object carries the single reference that the caller now owns.
tresult HostContext::createInstance (TUID cid, TUID iid, void** obj)
{
    // The messages and attribute lists the plug-in's two halves send each other.
    if (sameIid (cid, Vst::IMessage::iid) && sameIid (iid, Vst::IMessage::iid))
    {
        *obj = static_cast<Vst::IMessage*> (new Message());
        return kResultTrue;
    }
    if (sameIid (cid, Vst::IAttributeList::iid) && sameIid (iid, Vst::IAttributeList::iid))
    {
        *obj = static_cast<Vst::IAttributeList*> (new AttributeList());
        return kResultTrue;
    }
    *obj = nullptr;
    return kResultFalse;
}

// A call counts as on the UI thread when it comes from the thread that built this host context.
// The afterTerminate flag takes whatever markTerminating has set by the time of the call.
void HostContext::record (HostCall::Kind kind, int32 flags)
{
    const std::lock_guard<std::mutex> lock (callsLock);
    calls.push_back ({ kind, flags, std::this_thread::get_id() == uiThread, terminating.load() });
}

// Hands over every call recorded so far and leaves an empty list, so each call is reported once.
std::vector<HostCall> HostContext::takeCalls()
{
    const std::lock_guard<std::mutex> lock (callsLock);
    return std::exchange (calls, {});
}

tresult HostContext::beginEdit (Vst::ParamID)
{
    record (HostCall::Kind::beginEdit);
    return kResultOk;
}

tresult HostContext::performEdit (Vst::ParamID, Vst::ParamValue)
{
    record (HostCall::Kind::performEdit);
    return kResultOk;
}

tresult HostContext::endEdit (Vst::ParamID)
{
    record (HostCall::Kind::endEdit);
    return kResultOk;
}

tresult HostContext::restartComponent (int32 flags)
{
    record (HostCall::Kind::restartComponent, flags);
    return kResultOk;
}

tresult HostContext::setDirty (TBool)
{
    record (HostCall::Kind::setDirty);
    return kResultOk;
}

// Recorded, but the host declines to open an editor on request.
tresult HostContext::requestOpenEditor (FIDString)
{
    record (HostCall::Kind::requestOpenEditor);
    return kResultFalse;
}

// Any size the view asks for is granted by passing it straight back to the view's onSize.
tresult Frame::resizeView (IPlugView* view, ViewRect* newSize)
{
    return view != nullptr && newSize != nullptr ? view->onSize (newSize) : kInvalidArgument;
}

// The frame offers the run loop whatever the host context was built with, so an open editor can
// reach a run loop even when the host itself withholds one.
tresult Frame::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, IPlugFrame::iid) || sameIid (iid, FUnknown::iid))
        return answer (obj, static_cast<IPlugFrame*> (this));
    if (sameIid (iid, Linux::IRunLoop::iid))
        return answer (obj, static_cast<Linux::IRunLoop*> (&runLoop));
    *obj = nullptr;
    return kNoInterface;
}

// The run loop is offered only when the test asked for one; without it the plug-in has to find
// another way to reach the host, which the tests expect only for latency notices.
tresult HostContext::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, Vst::IHostApplication::iid) || sameIid (iid, FUnknown::iid))
        return answer (obj, static_cast<Vst::IHostApplication*> (this));
    if (sameIid (iid, Vst::IComponentHandler::iid))
        return answer (obj, static_cast<Vst::IComponentHandler*> (this));
    if (sameIid (iid, Vst::IComponentHandler2::iid))
        return answer (obj, static_cast<Vst::IComponentHandler2*> (this));
    if (offerRunLoop && sameIid (iid, Linux::IRunLoop::iid))
        return answer (obj, static_cast<Linux::IRunLoop*> (&runLoop));
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
Module::Module (const std::string& bundlePath)
{
    const auto name = juce::File (bundlePath).getFileNameWithoutExtension();
    const auto so = juce::File (bundlePath).getChildFile ("Contents/x86_64-linux/" + name + ".so");
    handle = dlopen (so.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        loadError = dlerror();
        return;
    }
    using Entry = bool (*) (void*);
    // ModuleEntry has to succeed before the factory is asked for, because the library's Linux
    // entry point expects to be set up first.
    if (auto entry = (Entry) dlsym (handle, "ModuleEntry"); entry == nullptr || ! entry (handle))
    {
        loadError = "ModuleEntry failed";
        return;
    }
    using GetFactory = IPluginFactory* (*)();
    if (auto get = (GetFactory) dlsym (handle, "GetPluginFactory"))
        factory = get();
    if (factory == nullptr)
        loadError = "no factory";
}

// The factory is released before ModuleExit and dlclose, because its code lives in the library
// being unloaded.
Module::~Module()
{
    if (factory != nullptr)
        factory->release();
    if (handle != nullptr)
    {
        using Exit = bool (*)();
        if (auto exit = (Exit) dlsym (handle, "ModuleExit"))
            exit();
        dlclose (handle);
    }
}

//==============================================================================
void ParameterChanges::add (Vst::ParamID id, int32 sampleOffset, double value)
{
    int32 index = 0;
    if (auto* queue = addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
}

Vst::IParamValueQueue* ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[index] : nullptr;
}

// Looks for an existing queue for the id first, so repeated adds for one parameter land in one
// queue. A new slot has its count reset, since slots are reused after earlier, larger uses.
Vst::IParamValueQueue* ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i)
        if (queues[i].id == id)
        {
            index = i;
            return &queues[i];
        }
    if (used == (int32) std::size (queues))
        return nullptr;
    index = used;
    queues[used].id = id;
    queues[used].count = 0;
    return &queues[used++];
}

tresult ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, Vst::IParameterChanges::iid) || sameIid (iid, FUnknown::iid))
        return answer (obj, static_cast<Vst::IParameterChanges*> (this));
    *obj = nullptr;
    return kNoInterface;
}

tresult ParameterChanges::Queue::getPoint (int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    offset = points[index].first;
    value = points[index].second;
    return kResultTrue;
}

// Points go in the order they are added; the queue holds a fixed number, and any past that are
// refused.
tresult ParameterChanges::Queue::addPoint (int32 offset, Vst::ParamValue value, int32& index)
{
    if (count == (int32) std::size (points))
        return kResultFalse;
    index = count;
    points[count++] = { offset, value };
    return kResultTrue;
}

tresult ParameterChanges::Queue::queryInterface (const TUID iid, void** obj)
{
    if (sameIid (iid, Vst::IParamValueQueue::iid) || sameIid (iid, FUnknown::iid))
        return answer (obj, static_cast<Vst::IParamValueQueue*> (this));
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
Instance::Instance (Module& module, HostContext& hostIn) : host (hostIn)
{
    auto* factory = module.getFactory();
    if (factory == nullptr)
        return;

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        if (factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &component) != kResultOk)
            return;
        break;
    }
    if (component == nullptr || component->initialize (static_cast<Vst::IHostApplication*> (&host)) != kResultOk)
        return;
    component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);

    // A plug-in that is component and controller in one object answers for IEditController itself;
    // otherwise a separate controller is made from the class id the component reports and is
    // initialized with the same host.
    if (component->queryInterface (Vst::IEditController::iid, (void**) &controller) == kResultOk)
        controllerIsComponent = true;
    else
    {
        TUID controllerId;
        if (component->getControllerClassId (controllerId) == kResultOk
            && factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &controller) == kResultOk)
            controller->initialize (static_cast<Vst::IHostApplication*> (&host));
    }
    if (controller == nullptr)
        return;

    // The two halves are connected in both directions so their messages pass through the host's
    // Message objects. The local references are released at once; the connection itself does not
    // depend on them.
    Vst::IConnectionPoint *a = nullptr, *b = nullptr;
    component->queryInterface (Vst::IConnectionPoint::iid, (void**) &a);
    controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &b);
    if (a != nullptr && b != nullptr)
    {
        a->connect (b);
        b->connect (a);
    }
    if (a != nullptr)
        a->release();
    if (b != nullptr)
        b->release();

    // The controller learns the component's state, then gets its handler: as hosts do it.
    const auto state = getState();
    auto* stream = new Steinberg::MemoryStream ((void*) state.data(), (TSize) state.size());
    controller->setComponentState (stream);
    stream->release();
    controller->setComponentHandler (&host);
}

Instance::~Instance()
{
    tearDown();
}

// A count of 1 asks for mono and any other count for stereo, so a switched-off part (0) is
// arranged as mono and then deactivated. For (2, 0, 0) the request is stereo in; stereo, mono,
// mono out, with only the main output left active.
bool Instance::setBuses (int mainChannels, int harmonicChannels, int ketraChannels)
{
    const auto arrangement = [] (int channels) -> Vst::SpeakerArrangement
    { return channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo; };

    inputChannels = mainChannels;
    outputChannels = { mainChannels, harmonicChannels, ketraChannels };
    Vst::SpeakerArrangement in[] = { arrangement (mainChannels) };
    Vst::SpeakerArrangement out[] = { arrangement (mainChannels), arrangement (std::max (1, harmonicChannels)),
                                      arrangement (std::max (1, ketraChannels)) };
    const auto numOutputBuses = component->getBusCount (Vst::kAudio, Vst::kOutput);
    if (processor->setBusArrangements (in, 1, out, std::min<int32> (3, numOutputBuses)) != kResultTrue)
        return false;
    // No more than three output buses are touched, and fewer if the component has fewer.
    for (int32 bus = 0; bus < std::min<int32> (3, numOutputBuses); ++bus)
        component->activateBus (Vst::kAudio, Vst::kOutput, bus, outputChannels[(size_t) bus] > 0);
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    return true;
}

// The rate and precision are kept so reactivate can repeat the setup. Double precision is refused
// before any setup if the processor cannot do it.
bool Instance::prepare (double sampleRate, int maxBlock, bool doublePrecision)
{
    usesDouble = doublePrecision;
    preparedRate = sampleRate;
    if (doublePrecision && processor->canProcessSampleSize (Vst::kSample64) != kResultTrue)
        return false;
    Vst::ProcessSetup setup { Vst::kRealtime, doublePrecision ? Vst::kSample64 : Vst::kSample32, maxBlock, sampleRate };
    if (processor->setupProcessing (setup) != kResultOk)
        return false;
    if (component->setActive (true) != kResultOk)
        return false;
    processor->setProcessing (true);

    // The bus buffers' shapes, fixed now, so process only points them at the samples.
    inputs.assign (1, {});
    outputs.assign (outputChannels.size(), {});
    inputs[0].numChannels = inputChannels;
    for (size_t b = 0; b < outputs.size(); ++b)
    {
        Vst::BusInfo info;
        component->getBusInfo (Vst::kAudio, Vst::kOutput, (int32) b, info);
        // A switched-off bus still gets a buffer entry in each block, sized by the channel count
        // the plug-in itself reports for that bus.
        outputs[b].numChannels = outputChannels[b] > 0 ? outputChannels[b] : info.channelCount;
    }
    return true;
}

// Mirrors a host that reacts to a latency notice: stop, deactivate, optionally set up a new
// maximum block, and start again. A maxBlock of 0 keeps the earlier setup. Processing is turned
// back on even when activation fails; only the activation result is returned.
bool Instance::reactivate (int maxBlock)
{
    processor->setProcessing (false);
    component->setActive (false);
    if (maxBlock > 0)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, usesDouble ? Vst::kSample64 : Vst::kSample32, maxBlock, preparedRate };
        if (processor->setupProcessing (setup) != kResultOk)
            return false;
    }
    const bool activated = component->setActive (true) == kResultOk;
    processor->setProcessing (true);
    return activated;
}

// Matches the parameter's UTF-16 title exactly against the given text. The result is a long so
// that any 32-bit parameter id fits and -1 can mean no match.
long Instance::findParameter (const std::string& title) const
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;
        if (controller->getParameterInfo (i, info) != kResultOk)
            continue;
        if (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == juce::String (title))
            return (long) info.id;
    }
    return -1;
}

// Only the first program list is counted; a controller without IUnitInfo or without lists reports
// zero.
int32 Instance::getProgramCount() const
{
    Vst::IUnitInfo* units = nullptr;
    if (controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units) != kResultOk || units == nullptr)
        return 0;
    int32 count = 0;
    if (units->getProgramListCount() > 0)
    {
        Vst::ProgramListInfo info;
        if (units->getProgramListInfo (0, info) == kResultOk)
            count = info.programCount;
    }
    units->release();
    return count;
}

std::vector<std::string> Instance::getProgramNames() const
{
    std::vector<std::string> names;
    Vst::IUnitInfo* units = nullptr;
    if (controller->queryInterface (Vst::IUnitInfo::iid, (void**) &units) != kResultOk || units == nullptr)
        return names;
    Vst::ProgramListInfo list;
    if (units->getProgramListCount() > 0 && units->getProgramListInfo (0, list) == kResultOk)
        for (int32 i = 0; i < list.programCount; ++i)
        {
            // The name buffer starts zeroed, so a program whose name cannot be fetched comes back
            // as an empty string.
            Vst::String128 name {};
            units->getProgramName (list.id, i, name);
            names.push_back (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)).toStdString());
        }
    units->release();
    return names;
}

// Only pointers are placed in the bus buffers set up by prepare, so the caller's vectors must
// outlive the call. Index 0 is the main input, and 1 onward are the outputs in bus order; the
// input and main output may share channels to process in place.
template <typename Sample>
tresult Instance::processBuses (std::vector<std::vector<Sample*>>& busChannels, int numSamples, Vst::IParameterChanges* changes)
{
    const auto point = [] (Vst::AudioBusBuffers& bus, std::vector<Sample*>& channels)
    {
        if constexpr (std::is_same_v<Sample, float>)
            bus.channelBuffers32 = channels.data();
        else
            bus.channelBuffers64 = channels.data();
    };
    // busChannels: the main input first, then the outputs; the main output processes in place.
    point (inputs[0], busChannels[0]);
    for (size_t b = 0; b < outputs.size(); ++b)
        point (outputs[b], busChannels[b + 1]);

    // No process context and no output parameter changes are given, so the plug-in sees neither
    // transport nor a place to report parameter changes.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = std::is_same_v<Sample, float> ? Vst::kSample32 : Vst::kSample64;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = (int32) outputs.size();
    data.inputs = inputs.data();
    data.outputs = outputs.data();
    data.inputParameterChanges = changes;
    return processor->process (data);
}

tresult Instance::process (std::vector<std::vector<float*>>& busChannels, int numSamples, Vst::IParameterChanges* changes)
{
    return processBuses (busChannels, numSamples, changes);
}

tresult Instance::process (std::vector<std::vector<double*>>& busChannels, int numSamples, Vst::IParameterChanges* changes)
{
    return processBuses (busChannels, numSamples, changes);
}

// The stream is read only after getState returns, and the reference made here is released once the
// bytes are copied.
std::vector<char> Instance::getState()
{
    // Streams are reference counted: the plug-in may keep one.
    auto* stream = new Steinberg::MemoryStream();
    component->getState (stream);
    std::vector<char> state (stream->getData(), stream->getData() + stream->getSize());
    stream->release();
    return state;
}

// Each half reads from its own stream, so each starts at the beginning of the state. The component
// is restored before the controller, in host order.
void Instance::setState (const std::vector<char>& state)
{
    for (auto* half : { (FUnknown*) component, (FUnknown*) controller })
    {
        auto* stream = new Steinberg::MemoryStream ((void*) state.data(), (TSize) state.size());
        if (half == component)
            component->setState (stream);
        else
            controller->setComponentState (stream);
        stream->release();
    }
}

// The frame is set before attaching, so the view can ask for a resize or the run loop while it
// attaches into the given X11 window.
bool Instance::openEditor (unsigned long parentWindow)
{
    view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr)
        return false;
    view->setFrame (&host.getFrame());
    return view->attached ((void*) parentWindow, kPlatformTypeX11EmbedWindowID) == kResultTrue;
}

// Detaches, drops the frame, then releases the view; calling it again with no view does nothing.
void Instance::closeEditor()
{
    if (view == nullptr)
        return;
    view->removed();
    view->setFrame (nullptr);
    view->release();
    view = nullptr;
}

// Returns at once when there is no component, so a second call, or the destructor after an
// explicit call, does nothing. The editor is closed first and processing stopped before the halves
// are disconnected.
void Instance::tearDown()
{
    if (component == nullptr)
        return;
    closeEditor();
    if (processor != nullptr)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    Vst::IConnectionPoint *a = nullptr, *b = nullptr;
    component->queryInterface (Vst::IConnectionPoint::iid, (void**) &a);
    if (controller != nullptr)
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &b);
    if (a != nullptr && b != nullptr)
    {
        a->disconnect (b);
        b->disconnect (a);
    }
    if (a != nullptr)
        a->release();
    if (b != nullptr)
        b->release();

    // From here on every recorded host call is marked as after terminate, including any that the
    // controller makes while being released.
    host.markTerminating();
    if (controller != nullptr)
    {
        // The handler is removed before terminate so that no later notice can reach the host
        // through it. A one-object plug-in is terminated once, through the component below.
        controller->setComponentHandler (nullptr);
        if (! controllerIsComponent)
            controller->terminate();
        controller->release();
        controller = nullptr;
    }
    if (processor != nullptr)
        processor->release();
    processor = nullptr;
    component->terminate();
    component->release();
    component = nullptr;
}
} // namespace vk::vst3
