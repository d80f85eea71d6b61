// The built LV2 bundle in a host on the system's lilv, talking to the plug-in as jalv's and
// Ardour's generic editors do: values are set with patch:Set, asked for with patch:Get, and
// saved and restored as preset text.

#include "engine/FactoryPresets.h"
#include "hosttest/lilv/LilvHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace vk;

namespace
{
const std::string pluginUri = VK_LV2_URI;
const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string lv2core = "http://lv2plug.in/ns/lv2core#";
const std::string units = "http://lv2plug.in/ns/extensions/units#";

std::string prop (const std::string& id) { return pluginUri + ":" + id; }

// Two sets of values in the parameters' own units, each unlike the defaults.
const std::map<std::string, float> settingsA { { "threshold", -60.0f }, { "harmoKetraMix", 35.0f },
                                               { "outGain", -3.5f },    { "smartResynth", 1.0f },
                                               { "wetFreq", 1200.0f },  { "wetGain", 2.25f } };
const std::map<std::string, float> settingsB { { "threshold", -20.0f }, { "harmoKetraMix", -50.0f },
                                               { "outGain", 6.0f },     { "smartResynth", 0.0f },
                                               { "wetFreq", 300.0f },   { "wetGain", -4.0f } };
const std::vector<std::string> toggles { "smartResynth" };

float nodeFloat (LilvNode* n)
{
    const float v = n != nullptr ? lilv_node_as_float (n) : NAN;
    lilv_node_free (n);
    return v;
}

std::string nodeUri (LilvNode* n)
{
    const std::string v = n != nullptr && lilv_node_is_uri (n) ? lilv_node_as_uri (n) : "";
    lilv_node_free (n);
    return v;
}

class LilvHostTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (host.error().empty()) << host.error(); }

    void set (const std::map<std::string, float>& values)
    {
        for (const auto& [id, v] : values)
            host.setProperty (prop (id), v);
        host.run();
    }

    // Asks for every value and returns what the plug-in answered.
    std::map<std::string, LilvHost::Value> readAll()
    {
        host.getProperty();
        return host.run();
    }

    void expectValues (const std::map<std::string, LilvHost::Value>& answer, const std::map<std::string, float>& expected)
    {
        for (const auto& [id, v] : expected)
        {
            const auto it = answer.find (prop (id));
            ASSERT_NE (it, answer.end()) << "no answer for " << id;
            EXPECT_NEAR (it->second.number, v, 1e-3f) << id;
        }
    }

    LilvHost host { VK_LV2_BUNDLE, pluginUri, 48000.0, 512 };
};
} // namespace

TEST_F (LilvHostTest, PatchGetIsAnsweredWithTheDefaultsOnAFreshInstance)
{
    const auto answer = readAll();
    const auto properties = host.writableProperties();
    ASSERT_GE (properties.size(), settingsA.size());
    for (const auto& p : properties)
    {
        const auto it = answer.find (p);
        ASSERT_NE (it, answer.end()) << "no answer for " << p;
        EXPECT_NEAR (it->second.number, nodeFloat (host.get (p, (lv2core + "default").c_str())), 1e-3f) << p;
        EXPECT_GE (it->second.number, nodeFloat (host.get (p, (lv2core + "minimum").c_str()))) << p;
        EXPECT_LE (it->second.number, nodeFloat (host.get (p, (lv2core + "maximum").c_str()))) << p;
        // Sent in the type the .ttl gives the property, which is what hosts store it as.
        EXPECT_EQ (it->second.type, nodeUri (host.get (p, (rdfs + "range").c_str()))) << p;
    }
    // Asked again, answered again: the answer doesn't depend on a change.
    EXPECT_EQ (readAll().size(), properties.size());
}

TEST_F (LilvHostTest, ValuesSetAreReadBack)
{
    set (settingsA);
    expectValues (readAll(), settingsA);
    set (settingsB);
    expectValues (readAll(), settingsB);
}

TEST_F (LilvHostTest, PatchGetOfOnePropertyAnswersThatOne)
{
    set (settingsA);
    host.getProperty (prop ("wetFreq"));
    const auto answer = host.run();
    ASSERT_EQ (answer.size(), 1u);
    expectValues (answer, { { "wetFreq", settingsA.at ("wetFreq") } });

    // Not this plug-in's property: nothing to say.
    host.getProperty ("http://example.invalid/other#thing");
    EXPECT_TRUE (host.run().empty());
}

TEST_F (LilvHostTest, PresetTextRestoresTheValues)
{
    set (settingsA);
    const auto preset = host.saveStateText();
    ASSERT_FALSE (preset.empty());
    set (settingsB);
    ASSERT_TRUE (host.restoreStateText (preset));
    expectValues (readAll(), settingsA);
}

// What hosts read from the .ttl files: a toggle's range, the class, the author, the presets.
TEST_F (LilvHostTest, DescriptionIsWhatHostsRead)
{
    for (const auto& id : toggles)
        EXPECT_EQ (nodeUri (host.get (prop (id), (rdfs + "range").c_str())), "http://lv2plug.in/ns/ext/atom#Bool") << id;

    const auto* cls = lilv_plugin_get_class (host.getPlugin());
    EXPECT_STRNE (lilv_node_as_uri (lilv_plugin_class_get_uri (cls)), (lv2core + "Plugin").c_str());

    auto* email = lilv_plugin_get_author_email (host.getPlugin());
    ASSERT_NE (email, nullptr);
    EXPECT_EQ (std::string (lilv_node_as_uri (email)).rfind ("mailto:", 0), 0u) << lilv_node_as_uri (email);
    lilv_node_free (email);

    auto* presetClass = lilv_new_uri (host.getWorld(), "http://lv2plug.in/ns/ext/presets#Preset");
    auto* presets = lilv_plugin_get_related (host.getPlugin(), presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (host.getWorld(), preset);
        auto* label = host.get (lilv_node_as_uri (preset), (rdfs + "label").c_str());
        EXPECT_TRUE (label != nullptr && std::string (lilv_node_as_string (label)).size() > 0)
            << "preset without a name: " << lilv_node_as_uri (preset);
        lilv_node_free (label);
    }
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

// Hosts show a parameter's unit from units:unit: a standard unit, or one with its own symbol.
// Toggles and choices (atom:Bool, atom:Int) show their value names instead.
TEST_F (LilvHostTest, EveryContinuousParameterHasAUnit)
{
    for (const auto& p : host.writableProperties())
    {
        const auto id = p.substr (pluginUri.size() + 1);
        if (nodeUri (host.get (p, (rdfs + "range").c_str())) != "http://lv2plug.in/ns/ext/atom#Float")
            continue;
        auto* unit = host.get (p, (units + "unit").c_str());
        EXPECT_NE (unit, nullptr) << id << " has no unit";
        if (unit != nullptr && lilv_node_is_blank (unit))
        {
            auto* symbolPredicate = lilv_new_uri (host.getWorld(), (units + "symbol").c_str());
            auto* symbol = lilv_world_get (host.getWorld(), unit, symbolPredicate, nullptr);
            EXPECT_NE (symbol, nullptr) << id << "'s own unit has no symbol";
            lilv_node_free (symbol);
            lilv_node_free (symbolPredicate);
        }
        lilv_node_free (unit);
    }
}

// A host that restores a state and closes the plug-in at once, as one closing a project right
// after loading it, twenty times over: nothing the plug-in left pending may outlive its instance,
// and the last state restored is the one that holds.
TEST_F (LilvHostTest, RestoreThenDeleteTwentyTimes)
{
    set (settingsA);
    const auto saved = host.saveStateText();
    for (int run = 0; run < 20; ++run)
    {
        LilvHost other (VK_LV2_BUNDLE, pluginUri, 48000.0, 512);
        ASSERT_TRUE (other.error().empty()) << other.error();
        other.run();
        ASSERT_TRUE (other.restoreStateText (saved));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    LilvHost last (VK_LV2_BUNDLE, pluginUri, 48000.0, 512);
    ASSERT_TRUE (last.restoreStateText (saved));
    last.run();
    last.getProperty();
    const auto answer = last.run();
    for (const auto& [id, v] : settingsA)
    {
        const auto it = answer.find (prop (id));
        ASSERT_NE (it, answer.end()) << "no answer for " << id;
        EXPECT_NEAR (it->second.number, v, 1e-3f) << id;
    }
}

// Every factory preset is in the description under its name, and applying it (a state that
// holds the program number) gives every parameter the preset's value, whatever was set before.
TEST_F (LilvHostTest, FactoryPresetsAreListedByNameAndApplyTheirValues)
{
    const auto listed = host.listedPresets();
    ASSERT_EQ (listed.size(), factoryPresets().size());

    for (const auto& preset : factoryPresets())
    {
        const std::string name (preset.name);
        SCOPED_TRACE (name);
        const auto it = listed.find (name);
        ASSERT_NE (it, listed.end()) << "not listed";

        set (settingsA);
        ASSERT_TRUE (host.applyPreset (it->second));

        std::map<std::string, float> expected;
        for (const auto& info : parameterTable())
            expected[std::string (info.id)] = info.get (preset.values);

        // The plug-in loads it on its own message thread, a moment after the restore.
        const auto matches = [&] (const std::map<std::string, LilvHost::Value>& answer)
        {
            for (const auto& [id, v] : expected)
                if (answer.count (prop (id)) == 0 || std::abs (answer.at (prop (id)).number - v) > 1e-3f)
                    return false;
            return true;
        };
        auto answer = readAll();
        for (int tries = 0; tries < 200 && ! matches (answer); ++tries)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            answer = readAll();
        }
        expectValues (answer, expected);
    }
}
