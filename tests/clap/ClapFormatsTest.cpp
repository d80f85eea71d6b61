// The CLAP module beside the VST3: the same parameters, the same output for the same settings,
// and one saved state that moves between the two either way; damaged or foreign state refused.

#include "engine/EngineParameters.h"
#include "hosttest/vst3/Vst3Host.h"
#include "tests/clap/ClapTestSupport.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>

namespace vktest::clap
{
namespace
{
// Every test here has the VST3 built from the same code at hand, loaded through its own
// interfaces.
class ClapFormatsTest : public ClapTest
{
protected:
    // Runs once for the suite: the base set-up comes first, then the VST3 bundle is loaded into
    // the shared module every test in this class uses.
    static void SetUpTestSuite()
    {
        ClapTest::SetUpTestSuite();
        vst3Module = std::make_unique<vk::vst3::Module> (VK_VST3_BUNDLE);
    }
    static void TearDownTestSuite()
    {
        // The VST3 module is released before the base tear-down, the reverse of the order set-up
        // used.
        vst3Module.reset();
        ClapTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        ClapTest::SetUp();
        // Each test stops here, printing the loader's error, when the VST3 bundle gave no factory,
        // so no test goes on to use a null factory.
        ASSERT_NE (vst3Module->getFactory(), nullptr) << vst3Module->error();
    }

    // One module for the whole suite, shared by every test in it rather than loaded per test.
    static inline std::unique_ptr<vk::vst3::Module> vst3Module;
};

// The ids a project saved its automation with: they must never change.
TEST_F (ClapFormatsTest, ParametersAreTheTableWithStableIds)
{
    Host host;
    Instance instance (*module, host);
    const auto* params = instance.extension<clap_plugin_params> (CLAP_EXT_PARAMS);
    const auto& table = vk::parameterTable();
    // The CLAP exposes one parameter more than the table: the host's bypass, which sits at index
    // table.size() and is checked after the loop.
    ASSERT_EQ (params->count (instance.get()), table.size() + 1);

    // Pairs each table row, by position, with the id text and the CLAP id saved projects hold; the
    // loop reads savedIds[i] for each i, so this list must stay as long as the table and in its
    // order.
    const std::pair<const char*, clap_id> savedIds[] = {
        { "threshold", 0x4939f3f8 }, { "harmoKetraMix", 0x1f991da1 }, { "outGain", 0xcb1533f8 },
        { "smartResynth", 0x22094f3f }, { "wetFreq", 0x08ac6949 }, { "wetGain", 0x5ca9fb20 },
        { "separationMode", 0x8057f842 },
    };
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (std::string (row.id));
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (instance.get(), (uint32_t) i, &info));
        EXPECT_EQ (std::string (info.name), std::string (row.name));
        EXPECT_EQ (info.min_value, row.minValue);
        EXPECT_EQ (info.max_value, row.maxValue);
        EXPECT_EQ (info.default_value, row.defaultValue);
        // A parameter is stepped exactly when the table marks it as a toggle or gives it choices;
        // continuous ones must not carry the flag.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, row.isToggle || row.numChoices > 0);
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_EQ (row.id, savedIds[i].first);
        EXPECT_EQ (info.id, savedIds[i].second);

        double v = 0.0;
        ASSERT_TRUE (params->get_value (instance.get(), info.id, &v));
        // A fresh instance reports each parameter's default before any event or state reaches it.
        EXPECT_EQ (v, row.defaultValue);

        // Texts: what the other formats show, and back.
        for (const double value : { (double) row.minValue, (double) row.defaultValue, (double) row.maxValue,
                                    0.37 * row.minValue + 0.63 * row.maxValue })
        {
            char text[64];
            ASSERT_TRUE (params->value_to_text (instance.get(), info.id, value, text, sizeof (text)));
            // The text for a value must match the table's own text for the legalised value, so a
            // stepped parameter given 0.63 of its span shows the text of the legal value that
            // point becomes.
            EXPECT_EQ (std::string (text), row.toText (row.legalValue ((float) value)));
            double back = 0.0;
            ASSERT_TRUE (params->text_to_value (instance.get(), info.id, text, &back)) << text;
            // The round trip may differ by a thousandth of the span: for a range of -12 to 12 the
            // allowed error is 24 * 1e-3 = 0.024.
            EXPECT_NEAR (back, row.legalValue ((float) value), std::abs (row.maxValue - row.minValue) * 1e-3);
        }
        double unchanged = 123.0;
        // Text that cannot be read must make text_to_value report failure.
        EXPECT_FALSE (params->text_to_value (instance.get(), info.id, "not a value", &unchanged));
    }

    clap_param_info bypass {};
    ASSERT_TRUE (params->get_info (instance.get(), (uint32_t) table.size(), &bypass));
    EXPECT_TRUE (bypass.flags & CLAP_PARAM_IS_BYPASS);
    EXPECT_TRUE (bypass.flags & CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ (bypass.id, 0x5dcb1cadu);
    // Index table.size() + 1 is one past the bypass, the last parameter, so no info comes back.
    EXPECT_FALSE (params->get_info (instance.get(), (uint32_t) table.size() + 1, &bypass));
    double v = 0.0;
    // 12345 is not among the ids listed above, and an unknown id yields no value.
    EXPECT_FALSE (params->get_value (instance.get(), 12345, &v));

    // Values a host sends outside the range, or not finite, land on legal ones.
    EventList events;
    events.addValue (savedIds[2].second, 0, 99.0);
    events.addValue (savedIds[0].second, 0, std::numeric_limits<double>::quiet_NaN());
    instance.flush (events);
    // 99 is above Out Gain's range and is expected to end at its top, 12; a NaN Threshold is
    // expected to end at -100 rather than stay NaN.
    EXPECT_EQ (instance.value (savedIds[2].second), 12.0);
    EXPECT_EQ (instance.value (savedIds[0].second), -100.0);
}


// One setting case: a label for traces, a list of parameter display names with plain values, and
// the host bypass.
struct Settings
{
    const char* what;
    std::vector<std::pair<const char*, double>> values;
    bool bypass;
};

// Three cases: nothing changed, Classic mode with Smart Resynth on, and a bypassed one; "defaults"
// has an empty list, so only Bypass is sent.
const Settings settingCases[] = {
    { "defaults", {}, false },
    { "Classic, Smart Resynth, mixed", { { "Separation Mode", 0.0 }, { "Smart Resynth", 1.0 }, { "Harmo Ketra Mix", 60.0 }, { "Wet Freq", 500.0 }, { "Out Gain", -3.0 } }, false },
    { "Refined, wet band, bypassed", { { "Harmo Ketra Mix", -80.0 }, { "Wet Freq", 1200.0 }, { "Wet Gain", 4.0 }, { "Threshold", -40.0 } }, true },
};

// Builds a state from a fresh CLAP instance: each value and the Bypass go in as events at time 0
// through flush, with no activation, and the state is saved straight after.
std::vector<char> stateWith (Module& module, const Settings& settings)
{
    Host host;
    Instance instance (module, host);
    EventList events;
    for (const auto& [name, value] : settings.values)
        events.addValue (param (instance, name), 0, value);
    // Bypass is sent even when false, so every case writes it explicitly.
    events.addValue (param (instance, "Bypass"), 0, settings.bypass ? 1.0 : 0.0);
    instance.flush (events);
    return instance.saveState();
}

// For the same settings, the CLAP's output is the VST3's.
TEST_F (ClapFormatsTest, OutputEqualsTheVst3s)
{
    const int block = 512;
    const size_t length = 30 * block;
    // Thirty blocks of 512 give 15360 samples of two-channel noise from seed 11, the same input
    // for both formats in every case.
    const auto input = noise (2, length, 11);
    for (const auto& settings : settingCases)
    {
        SCOPED_TRACE (settings.what);
        // The state is made in the CLAP and loaded into both formats, so both start from identical
        // settings.
        const auto state = stateWith (*module, settings);

        Host host;
        Instance clap (*module, host);
        ASSERT_TRUE (clap.loadState (state));
        ASSERT_TRUE (clap.activate (rate, block));
        const auto clapOut = render (clap, input, { (uint32_t) block });

        vk::vst3::HostContext vstHost (false);
        vk::vst3::Instance vst (*vst3Module, vstHost);
        ASSERT_TRUE (vst.isValid());
        vst.setState (state);
        ASSERT_TRUE (vst.setBuses (2, 0, 0));
        ASSERT_TRUE (vst.prepare (rate, block));
        // The latencies must agree, or the sample-by-sample comparison below would compare shifted
        // signals.
        EXPECT_EQ ((uint32_t) vst.getLatency(), clap.latency());
        Audio in = input, out (2, length);
        for (size_t pos = 0; pos < length; pos += block)
        {
            // Each block hands the VST3 the input and output channels at this position, plus two
            // more buses with no channels.
            std::vector<std::vector<float*>> buses { in.at (pos), out.at (pos), {}, {} };
            ASSERT_EQ (vst.process (buses, block), Steinberg::kResultOk);
        }
        vst.tearDown();

        float level = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_LT (maxDifference (clapOut.samples[(size_t) c], out.samples[(size_t) c]), 1e-6f);
            for (float s : out.samples[(size_t) c])
                level = std::max (level, std::abs (s));
        }
        // The output must reach 0.05 somewhere, so the match is not simply between two silent
        // signals.
        EXPECT_GT (level, 0.05f);
    }
}

// A state saved in the CLAP loads in the VST3, and the VST3 then saves the same bytes; the
// VST3's own state, made there, loads in the CLAP with the same values.
TEST_F (ClapFormatsTest, StateMovesBetweenFormats)
{
    for (const auto& settings : settingCases)
    {
        SCOPED_TRACE (settings.what);
        const auto state = stateWith (*module, settings);
        ASSERT_FALSE (state.empty());

        vk::vst3::HostContext vstHost (false);
        vk::vst3::Instance vst (*vst3Module, vstHost);
        vst.setState (state);
        const auto vstState = vst.getState();
        // The VST3 must write back the exact bytes it was given, so a state can travel either way
        // unchanged.
        EXPECT_EQ (vstState, state) << "the formats save different bytes";
        vst.tearDown();

        Host host;
        Instance clap (*module, host);
        ASSERT_TRUE (clap.loadState (vstState));
        for (const auto& [name, value] : settings.values)
            EXPECT_DOUBLE_EQ (clap.value (param (clap, name)), value) << name;
        // Bypass comes back as exactly 1.0 or 0.0, the values stateWith sent.
        EXPECT_EQ (clap.value (param (clap, "Bypass")), settings.bypass ? 1.0 : 0.0);
    }

    // A change made in the VST3 itself.
    vk::vst3::HostContext vstHost (false);
    vk::vst3::Instance vst (*vst3Module, vstHost);
    ASSERT_TRUE (vst.setBuses (2, 0, 0));
    // Parameter changes reach the VST3 only inside process, so it is prepared and run for one
    // 256-sample block of silence.
    ASSERT_TRUE (vst.prepare (rate, 256));
    vk::vst3::ParameterChanges changes;
    changes.add ((Steinberg::Vst::ParamID) vst.findParameter ("Out Gain"), 0, 0.25); // -6 dB of +-12
    Audio in (2, 256), out (2, 256);
    std::vector<std::vector<float*>> buses { in.at (0), out.at (0), {}, {} };
    ASSERT_EQ (vst.process (buses, 256, &changes), Steinberg::kResultOk);
    const auto vstState = vst.getState();
    vst.tearDown();
    Host host;
    Instance clap (*module, host);
    ASSERT_TRUE (clap.loadState (vstState));
    // 0.25 of the normalised range is -12 + 0.25 * 24 = -6 in plain units, which the CLAP must
    // show after loading.
    EXPECT_DOUBLE_EQ (clap.value (param (clap, "Out Gain")), -6.0);
}

// The framework's value tree of a state, without the VST3's trailer.
juce::ValueTree treeOf (const std::vector<char>& state)
{
    // The layout assumed at the state's end is the id text, preceded by an 8-byte private size,
    // preceded by 8 more bytes, preceded by the private data itself.
    const size_t idSize = std::strlen ("JUCEPrivateData");
    uint64_t privateSize = 0;
    std::memcpy (&privateSize, state.data() + state.size() - idSize - 8, 8);
    // Only the value tree at the front is read. For a 1000-byte state with a private size of 0,
    // the tree takes 1000 - 15 - 16 = 985 bytes.
    return juce::ValueTree::readFromData (state.data(), state.size() - idSize - 16 - privateSize);
}

// Writes the tree with no trailer, the plain form PlainAndOldStatesLoad feeds in directly and the
// refusal test uses for foreign trees.
std::vector<char> bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return { static_cast<const char*> (out.getData()), static_cast<const char*> (out.getData()) + out.getDataSize() };
}

// Damaged, foreign or other versions' streams are refused and change nothing.
TEST_F (ClapFormatsTest, DamagedOrForeignStateIsRefused)
{
    const auto good = stateWith (*module, settingCases[1]);
    auto tree = treeOf (good);
    ASSERT_TRUE (tree.isValid());

    std::vector<std::pair<const char*, std::vector<char>>> bad;
    bad.push_back ({ "empty", {} });
    // The first half of a good state: both tree and trailer are cut short.
    bad.push_back ({ "first half", { good.begin(), good.begin() + (long) good.size() / 2 } });
    bad.push_back ({ "text", { 'h', 'e', 'l', 'l', 'o' } });
    ASSERT_GT (good.size(), 64u);
    auto trailer = good;
    // With the 15-character id, byte size - 16 is the last of the eight bytes at size - 23 that
    // treeOf reads as the private size.
    trailer.at (trailer.size() - 16) = (char) 0x7f; // the trailer's size, far too large
    bad.push_back ({ "trailer size", trailer });
    auto counts = good;
    // Bytes 20 and 21 lie inside the value tree's data, since the state is checked above to be
    // longer than 64 bytes.
    counts[20] = (char) 0xff;
    counts[21] = (char) 0xff;
    bad.push_back ({ "damaged counts", counts });
    // A well-formed tree of another type; a version property alone must not make it accepted.
    auto otherType = juce::ValueTree ("SOMETHING_ELSE");
    otherType.setProperty ("version", 700, nullptr);
    bad.push_back ({ "another plug-in's tree", bytesOf (otherType) });
    // The good tree itself with only its version changed, so version is the single difference from
    // a state that loads.
    auto otherVersion = tree.createCopy();
    otherVersion.setProperty ("version", 1, nullptr);
    bad.push_back ({ "another version", bytesOf (otherVersion) });

    Host host;
    Instance instance (*module, host);
    // The good state is loaded first, so each refused load must leave it in place: the saved bytes
    // are compared with it after every attempt.
    ASSERT_TRUE (instance.loadState (good));
    for (const auto& [what, bytes] : bad)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (instance.loadState (bytes));
        EXPECT_EQ (instance.saveState(), good);
    }
}

// A blob without the trailer (the LV2's) loads; one saved before the separation mode existed
// loads as Classic, as in the other formats.
TEST_F (ClapFormatsTest, PlainAndOldStatesLoad)
{
    // Case 2 sets Wet Freq but not Separation Mode, so the mode below is read at its default value
    // of 1.0.
    auto tree = treeOf (stateWith (*module, settingCases[2]));
    Host host;
    Instance instance (*module, host);
    ASSERT_TRUE (instance.loadState (bytesOf (tree)));
    EXPECT_DOUBLE_EQ (instance.value (param (instance, "Wet Freq")), 1200.0);
    EXPECT_DOUBLE_EQ (instance.value (param (instance, "Separation Mode")), 1.0);

    // Removing the separationMode child leaves a tree like one saved before that parameter
    // existed; loading it must give 0.0.
    tree.removeChild (tree.getChildWithProperty ("id", "separationMode"), nullptr);
    Instance old (*module, host);
    ASSERT_TRUE (old.loadState (bytesOf (tree)));
    EXPECT_DOUBLE_EQ (old.value (param (old, "Separation Mode")), 0.0);
    EXPECT_DOUBLE_EQ (old.value (param (old, "Wet Freq")), 1200.0);
    // Both instances share this host, so this shows only that some load asked the host to rescan
    // parameters.
    EXPECT_TRUE (host.wasCalled ("params.rescan"));
}
} // namespace
} // namespace vktest::clap
