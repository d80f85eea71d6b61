#include "hosttest/lilv/LilvHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <cmath>
#include <cstring>

namespace vk
{
namespace
{
constexpr size_t atomBufferBytes = 65536;

struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
} // namespace

LilvHost::LilvHost (const std::string& bundleDir, const std::string& pluginUri, double sampleRate, uint32_t blockSizeIn)
    : blockSize (blockSizeIn)
{
    world = lilv_world_new();
    // The bundle's folder and the system's (LV2's vocabularies and plug-in classes), as a
    // host sees them; not the user's own plug-ins.
    std::string dir = bundleDir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const auto parent = dir.substr (0, dir.find_last_of ('/'));
    Node path (lilv_new_string (world, (parent + ":/usr/lib/lv2").c_str()));
    lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all (world);

    Node uriNode (lilv_new_uri (world, pluginUri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.get());
    if (plugin == nullptr)
    {
        loadError = "no plug-in " + pluginUri + " in " + bundleDir;
        return;
    }

    mapFeatureData = { this, mapCallback };
    unmapFeatureData = { this, unmapCallback };
    lv2_atom_forge_init (&forge, &mapFeatureData);

    maxBlock = minBlock = (int32_t) blockSize;
    sequenceSize = (int32_t) atomBufferBytes;
    const auto intType = map (LV2_ATOM__Int);
    options = { { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock },
                { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock },
                { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    featureStore = { { LV2_URID__map, &mapFeatureData },
                     { LV2_URID__unmap, &unmapFeatureData },
                     { LV2_OPTIONS__options, options.data() },
                     { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    for (auto& f : featureStore)
        features.push_back (&f);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
    {
        loadError = "the plug-in didn't instantiate";
        return;
    }
    connectPorts();
    lilv_instance_activate (instance);
}

LilvHost::~LilvHost()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

LV2_URID LilvHost::map (const std::string& uri)
{
    for (size_t i = 1; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i;
    uris.push_back (uri);
    return (LV2_URID) (uris.size() - 1);
}

std::string LilvHost::unmap (LV2_URID urid) const
{
    return urid < uris.size() ? uris[urid] : std::string();
}

LV2_URID LilvHost::mapCallback (LV2_URID_Map_Handle self, const char* uri)
{
    return static_cast<LilvHost*> (self)->map (uri);
}

const char* LilvHost::unmapCallback (LV2_URID_Unmap_Handle self, LV2_URID urid)
{
    auto& host = *static_cast<LilvHost*> (self);
    return urid < host.uris.size() ? host.uris[urid].c_str() : nullptr;
}

void LilvHost::connectPorts()
{
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    Node audio (lilv_new_uri (world, LV2_CORE__AudioPort)), control (lilv_new_uri (world, LV2_CORE__ControlPort)),
        atom (lilv_new_uri (world, LV2_ATOM__AtomPort)), input (lilv_new_uri (world, LV2_CORE__InputPort));
    audioBuffers.resize (numPorts);
    atomBuffers.resize (numPorts);
    controlValues.assign (numPorts, 0.0f);
    controlSymbols.resize (numPorts);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input.get());
        if (lilv_port_is_a (plugin, port, audio.get()))
        {
            audioBuffers[i].assign (blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, audioBuffers[i].data());
            (isInput ? audioIns : audioOuts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, control.get()))
        {
            controlValues[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            controlSymbols[i] = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            lilv_instance_connect_port (instance, i, &controlValues[i]);
        }
        else if (lilv_port_is_a (plugin, port, atom.get()))
        {
            atomBuffers[i].assign (atomBufferBytes, 0);
            (isInput ? atomIn : atomOut) = (int) i;
            lilv_instance_connect_port (instance, i, atomBuffers[i].data());
        }
        else
        {
            lilv_instance_connect_port (instance, i, nullptr);
        }
    }
    if (atomIn < 0 || atomOut < 0)
        loadError = "the plug-in has no control atom ports";
}

std::vector<std::string> LilvHost::writableProperties() const
{
    std::vector<std::string> result;
    Node writable (lilv_new_uri (world, LV2_PATCH__writable));
    auto* nodes = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr);
    LILV_FOREACH (nodes, i, nodes)
        result.push_back (lilv_node_as_uri (lilv_nodes_get (nodes, i)));
    lilv_nodes_free (nodes);
    return result;
}

LilvNode* LilvHost::get (const std::string& subject, const char* predicateUri) const
{
    Node s (lilv_new_uri (world, subject.c_str())), p (lilv_new_uri (world, predicateUri));
    return lilv_world_get (world, s.get(), p.get(), nullptr);
}

void LilvHost::setProperty (const std::string& propertyUri, float value)
{
    Node range (get (propertyUri, "http://www.w3.org/2000/01/rdf-schema#range"));
    const bool asBool = range != nullptr && std::string (lilv_node_as_uri (range.get())) == LV2_ATOM__Bool;
    pending.push_back ({ false, map (propertyUri), value, asBool });
}

void LilvHost::getProperty (const std::string& propertyUri)
{
    pending.push_back ({ true, propertyUri.empty() ? 0 : map (propertyUri), 0.0f, false });
}

void LilvHost::writeInput()
{
    auto& buffer = atomBuffers[(size_t) atomIn];
    lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    for (const auto& m : pending)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, map (m.isGet ? LV2_PATCH__Get : LV2_PATCH__Set));
        if (m.property != 0)
        {
            lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, m.property);
        }
        if (! m.isGet)
        {
            lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
            if (m.asBool)
                lv2_atom_forge_bool (&forge, m.value > 0.5f);
            else
                lv2_atom_forge_float (&forge, m.value);
        }
        lv2_atom_forge_pop (&forge, &object);
    }
    lv2_atom_forge_pop (&forge, &sequence);
    pending.clear();

    // The output port's capacity, as hosts hand it over.
    auto& out = atomBuffers[(size_t) atomOut];
    auto* outAtom = reinterpret_cast<LV2_Atom*> (out.data());
    outAtom->size = (uint32_t) (out.size() - sizeof (LV2_Atom));
    outAtom->type = map (LV2_ATOM__Chunk);
}

void LilvHost::connectAudio (uint32_t port, bool connected)
{
    lilv_instance_connect_port (instance, port, connected ? audioBuffers[port].data() : nullptr);
}

std::map<std::string, LilvHost::Value> LilvHost::run()
{
    if (instance == nullptr)
        return {};
    writeInput();
    lilv_instance_run (instance, blockSize);
    return endRun();
}

std::map<std::string, LilvHost::Value> LilvHost::endRun()
{
    std::map<std::string, Value> result;
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (atomBuffers[(size_t) atomOut].data());
    if (seq->atom.type != map (LV2_ATOM__Sequence))
        return result;
    LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
    {
        if (ev->body.type != map (LV2_ATOM__Object) && ev->body.type != map (LV2_ATOM__Blank))
            continue;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
        if (obj->body.otype != map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (obj, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || property->type != map (LV2_ATOM__URID))
            continue;
        Value v;
        v.type = unmap (value->type);
        if (value->type == map (LV2_ATOM__Float))
            v.number = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        else if (value->type == map (LV2_ATOM__Bool) || value->type == map (LV2_ATOM__Int))
            v.number = (float) reinterpret_cast<const LV2_Atom_Int*> (value)->body;
        else if (value->type == map (LV2_ATOM__Double))
            v.number = (float) reinterpret_cast<const LV2_Atom_Double*> (value)->body;
        result[unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] = v;
    }
    return result;
}

const void* LilvHost::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<LilvHost*> (self);
    for (size_t i = 0; i < host.controlSymbols.size(); ++i)
        if (host.controlSymbols[i] == symbol)
        {
            *size = sizeof (float);
            *type = host.map (LV2_ATOM__Float);
            return &host.controlValues[i];
        }
    *size = 0;
    *type = 0;
    return nullptr;
}

void LilvHost::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<LilvHost*> (self);
    if (size != sizeof (float) || type != host.map (LV2_ATOM__Float))
        return;
    for (size_t i = 0; i < host.controlSymbols.size(); ++i)
        if (host.controlSymbols[i] == symbol)
            std::memcpy (&host.controlValues[i], value, sizeof (float));
}

std::unique_ptr<LilvState, LilvHost::StateDeleter> LilvHost::captureState (const std::string& label)
{
    std::unique_ptr<LilvState, StateDeleter> state (
        lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr, nullptr, portValue,
                                      this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data()));
    if (state != nullptr)
        lilv_state_set_label (state.get(), label.c_str());
    return state;
}

std::string LilvHost::saveStateText()
{
    const auto state = captureState ("vk-host-test");
    if (state == nullptr)
        return {};
    char* text = lilv_state_to_string (world, &mapFeatureData, &unmapFeatureData, state.get(),
                                       "urn:vorn-ketra:host-test-preset", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    return result;
}

bool LilvHost::saveStateBundle (const std::string& dir, const std::string& label)
{
    const auto state = captureState (label);
    if (state == nullptr)
        return false;
    return lilv_state_save (world, &mapFeatureData, &unmapFeatureData, state.get(), nullptr, dir.c_str(),
                            (label + ".ttl").c_str())
           == 0;
}

bool LilvHost::restoreStateText (const std::string& text)
{
    auto* state = lilv_state_new_from_string (world, &mapFeatureData, text.c_str());
    if (state == nullptr)
        return false;
    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

std::map<std::string, std::string> LilvHost::listedPresets() const
{
    std::map<std::string, std::string> result;
    if (plugin == nullptr)
        return result;
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        auto* name = lilv_world_get (world, preset, label, nullptr);
        result[name != nullptr ? lilv_node_as_string (name) : ""] = lilv_node_as_uri (preset);
        lilv_node_free (name);
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return result;
}

bool LilvHost::applyPreset (const std::string& presetUri)
{
    auto* node = lilv_new_uri (world, presetUri.c_str());
    auto* state = lilv_state_new_from_world (world, &mapFeatureData, node);
    lilv_node_free (node);
    if (state == nullptr)
        return false;
    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}
} // namespace vk
