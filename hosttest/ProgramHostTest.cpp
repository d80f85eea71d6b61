// The factory presets as a VST3 host sees them: the program list, loading through the program
// parameter, and a restored project that the program parameter must not overwrite.

#include "engine/FactoryPresets.h"
#include "hosttest/PluginHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vk;

namespace
{
constexpr double rate = 44100.0;

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::String error;
    auto plugin = PluginHost::load (VK_VST3_BUNDLE, rate, 512, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const ParameterInfo& info)
{
    auto* p = PluginHost::findParameter (plugin, juce::String (info.name.data(), info.name.size()));
    EXPECT_NE (p, nullptr) << info.name;
    return *p;
}

// The plug-in's own values, in their units, from the state it saves. Without an editor the
// wrapper passes changes made inside the plug-in to the host as output parameter changes of the
// audio process, which JUCE's host forwards to the controller but not to its own parameters.
std::vector<float> values (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto component = PluginHost::getComponentState (hostState);
    const auto tree = juce::ValueTree::readFromData (component.getData(), component.getSize());
    std::vector<float> v;
    for (const auto& info : parameterTable())
    {
        const auto child = tree.getChildWithProperty ("id", juce::String (info.id.data(), info.id.size()));
        v.push_back (child.isValid() ? (float) child.getProperty ("value") : NAN);
    }
    return v;
}

void expectValues (const std::vector<float>& actual, const EngineParameters& expected)
{
    const auto& table = parameterTable();
    ASSERT_EQ (actual.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR (actual[i], table[i].get (expected), 0.5f * std::max (table[i].step, 1e-3f)) << table[i].id;
}

// A few blocks, so the processor side hears the host's parameter changes too.
void play (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, 512 * 8);
    silence.clear();
    PluginHost::process (plugin, silence, { 512 });
    PluginHost::settle();
}
} // namespace

TEST (VST3Programs, EveryPresetIsANamedProgramThatLoadsItsValues)
{
    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    PluginHost::prepare (*plugin, rate, 512);

    const auto& presets = factoryPresets();
    ASSERT_EQ (plugin->getNumPrograms(), (int) presets.size());
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        EXPECT_EQ (plugin->getProgramName (i).toStdString(), presets[(size_t) i].name) << i;
    EXPECT_EQ (plugin->getCurrentProgram(), 0);

    // Backwards through the list, so each load moves every program-dependent value.
    for (int i = (int) presets.size() - 1; i >= 0; --i)
    {
        SCOPED_TRACE (std::string (presets[(size_t) i].name));
        plugin->setCurrentProgram (i);
        PluginHost::settle();
        play (*plugin);
        EXPECT_EQ (plugin->getCurrentProgram(), i);
        expectValues (values (*plugin), presets[(size_t) i].values);
    }
}

// A project saved after loading a preset and editing a parameter. Opening it, the host restores
// the state and then sends the program parameter it saved, to the controller and to the
// processor: the project's own values must stay.
TEST (VST3Programs, RestoredProjectKeepsItsValuesWhenTheHostSendsTheProgramAgain)
{
    const auto airIndex = (int) *findFactoryPreset ("More air");
    juce::MemoryBlock project;
    int savedProgram = -1;
    std::vector<float> savedValues;
    {
        auto plugin = loadVst3();
        ASSERT_NE (plugin, nullptr);
        PluginHost::prepare (*plugin, rate, 512);
        plugin->setCurrentProgram (airIndex);
        PluginHost::settle();
        play (*plugin);
        auto& threshold = parameter (*plugin, *findParameter ("threshold"));
        threshold.setValueNotifyingHost (threshold.getValue() + 0.25f);
        play (*plugin);
        savedValues = values (*plugin);
        savedProgram = plugin->getCurrentProgram();
        plugin->getStateInformation (project);
    }
    ASSERT_EQ (savedProgram, airIndex);
    {
        auto edited = factoryPresets()[(size_t) airIndex].values;
        edited.threshold = -70.0f;
        expectValues (savedValues, edited);
    }

    auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    PluginHost::prepare (*plugin, rate, 512);
    plugin->setStateInformation (project.getData(), (int) project.getSize());
    PluginHost::settle();
    plugin->setCurrentProgram (savedProgram);
    PluginHost::settle();
    play (*plugin);

    const auto restored = values (*plugin);
    for (size_t i = 0; i < restored.size(); ++i)
        EXPECT_NEAR (restored[i], savedValues[i], 1e-3f) << parameterTable()[i].id;
    EXPECT_EQ (plugin->getCurrentProgram(), savedProgram);

    // A different program is a real change and loads.
    plugin->setCurrentProgram (0);
    PluginHost::settle();
    play (*plugin);
    expectValues (values (*plugin), EngineParameters {});
}
