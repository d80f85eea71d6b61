#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vk
{
// A small LV2 host on the system's lilv, the library under jalv and Ardour's LV2 support. It loads
// one plug-in from a bundle folder, talks to its parameters the way those hosts do (patch:Set and
// patch:Get on the control atom ports), and saves and restores state as preset text.
class LilvHost
{
public:
    // A value the plug-in sent in a patch:Set, with the atom type it used.
    struct Value
    {
        float number = 0.0f;
        std::string type; // atom type URI
    };

    LilvHost (const std::string& bundleDir, const std::string& pluginUri, double sampleRate, uint32_t blockSize);
    ~LilvHost();

    LilvHost (const LilvHost&) = delete;
    LilvHost& operator= (const LilvHost&) = delete;

    // Empty when the plug-in loaded and runs.
    const std::string& error() const { return loadError; }

    LilvWorld* getWorld() const { return world; }
    const LilvPlugin* getPlugin() const { return plugin; }

    // The plug-in's patch:writable properties, as URIs, in the order the .ttl gives them.
    std::vector<std::string> writableProperties() const;
    // The first object of SUBJECT PREDICATE in the loaded data, as a node (null when none).
    LilvNode* get (const std::string& subject, const char* predicateUri) const;

    // Queue messages for the next run(): a patch:Set with the value in the type of the
    // property's rdfs:range, or a patch:Get for one property (or all when empty).
    void setProperty (const std::string& propertyUri, float value);
    void getProperty (const std::string& propertyUri = {});

    // Runs one block (silence unless a test wrote into the input buffers) and returns the
    // patch:Set messages the plug-in wrote, by property.
    std::map<std::string, Value> run();

    // run() in its three steps, for a test that watches the plug-in's own call alone.
    void beginRun() { writeInput(); }
    void runPlugin() { lilv_instance_run (instance, blockSize); }
    std::map<std::string, Value> endRun();

    // The audio ports, inputs or outputs, in the plug-in's order, and the buffer of each.
    const std::vector<uint32_t>& audioPorts (bool inputs) const { return inputs ? audioIns : audioOuts; }
    std::vector<float>& audioBuffer (uint32_t port) { return audioBuffers[port]; }
    // Connects an audio port to its buffer, or to NULL as a host does with an optional port it
    // doesn't use.
    void connectAudio (uint32_t port, bool connected);

    // The plug-in's state as preset text (Turtle), and a state read back from such text.
    std::string saveStateText();
    bool restoreStateText (const std::string& text);
    // The presets the plug-in's description lists, by label (rdfs:label) to URI.
    std::map<std::string, std::string> listedPresets() const;
    // Applies one of them, as a host's preset menu does: its state read from the loaded data.
    bool applyPreset (const std::string& presetUri);
    // The state as a preset bundle in DIR, the way hosts save user presets (~/.lv2/NAME.lv2).
    bool saveStateBundle (const std::string& dir, const std::string& label);

private:
    struct Message
    {
        bool isGet = false;
        LV2_URID property = 0;
        float value = 0.0f;
        bool asBool = false;
    };

    LV2_URID map (const std::string& uri);
    std::string unmap (LV2_URID urid) const;
    static LV2_URID mapCallback (LV2_URID_Map_Handle, const char* uri);
    static const char* unmapCallback (LV2_URID_Unmap_Handle, LV2_URID urid);
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    void connectPorts();
    void writeInput();
    struct StateDeleter
    {
        void operator() (LilvState* s) const { lilv_state_free (s); }
    };
    std::unique_ptr<LilvState, StateDeleter> captureState (const std::string& label);

    std::string loadError;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    uint32_t blockSize = 0;

    std::deque<std::string> uris { "" }; // URID 0 is no URI; a deque keeps c_str() valid
    LV2_URID_Map mapFeatureData {};
    LV2_URID_Unmap unmapFeatureData {};
    int32_t maxBlock = 0, minBlock = 0, sequenceSize = 0;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;

    std::vector<std::vector<float>> audioBuffers;
    std::vector<uint32_t> audioIns, audioOuts;
    std::vector<float> controlValues;
    std::vector<std::vector<uint8_t>> atomBuffers;
    std::vector<std::string> controlSymbols;
    int atomIn = -1, atomOut = -1;
    std::vector<Message> pending;
    LV2_Atom_Forge forge {};
};
} // namespace vk
