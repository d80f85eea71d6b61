// The factory presets as the processor's programs: what a host lists, what loading one does,
// and that a restored project keeps its own values.

#include "engine/FactoryPresets.h"
#include "plugin/PluginProcessor.h"
#include "tests/common/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vk;

namespace
{
// What a host hears from the processor: value changes and gestures per parameter, and program
// changes the processor announces itself.
struct HostListener : juce::AudioProcessorListener
{
    std::vector<int> changes = std::vector<int> (numParameters), begins = changes, ends = changes;
    int programChanges = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes.at ((size_t) index); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins.at ((size_t) index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends.at ((size_t) index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { programChanges += d.programChanged ? 1 : 0; }
};

class ProgramTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;

    // Values unlike every preset's.
    static void setOddValues (VornKetraAudioProcessor& p)
    {
        vktest::setParam (p, "threshold", -37.0f);
        vktest::setParam (p, "harmoKetraMix", 61.0f);
        vktest::setParam (p, "outGain", -4.5f);
        vktest::setParam (p, "wetFreq", 2345.0f);
        vktest::setParam (p, "wetGain", 7.0f);
    }

    static void expectValues (VornKetraAudioProcessor& p, const EngineParameters& expected)
    {
        const auto values = p.getParameterValues();
        for (const auto& info : parameterTable())
            EXPECT_NEAR (info.get (values), info.get (expected), 0.5f * std::max (info.step, 1e-3f)) << info.id;
    }

    static const EngineParameters& preset (const char* name) { return factoryPresets()[*findFactoryPreset (name)].values; }

    static juce::MemoryBlock stateOf (VornKetraAudioProcessor& p)
    {
        juce::MemoryBlock m;
        p.getStateInformation (m);
        return m;
    }

    static juce::MemoryBlock blob (const juce::ValueTree& tree)
    {
        juce::MemoryBlock m;
        juce::MemoryOutputStream out (m, false);
        tree.writeToStream (out);
        return m;
    }

    static void pumpMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
} // namespace

TEST_F (ProgramTest, ProgramsAreTheNamedPresets)
{
    VornKetraAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), (int) factoryPresets().size());
    for (int i = 0; i < p.getNumPrograms(); ++i)
    {
        EXPECT_FALSE (p.getProgramName (i).isEmpty()) << i;
        EXPECT_EQ (p.getProgramName (i).toStdString(), factoryPresets()[(size_t) i].name);
    }
    EXPECT_TRUE (p.getProgramName (-1).isEmpty());
    EXPECT_TRUE (p.getProgramName (p.getNumPrograms()).isEmpty());
    // A new instance is at its defaults, which is the first preset.
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// The host loads a preset: every parameter changes once, inside a gesture; the processor does
// not announce a program change the host made itself. The user picks one: the same, and the
// host hears that the program changed.
TEST_F (ProgramTest, LoadingAPresetChangesEveryParameterOnceInAGesture)
{
    for (int i = 0; i < (int) factoryPresets().size(); ++i)
        for (bool byUser : { false, true })
        {
            SCOPED_TRACE (testing::Message() << factoryPresets()[(size_t) i].name << (byUser ? ", by the user" : ", by the host"));
            VornKetraAudioProcessor p;
            setOddValues (p);
            HostListener host;
            p.addListener (&host);
            if (byUser)
                p.chooseProgram (i);
            else
                p.setCurrentProgram (i);
            p.removeListener (&host);

            expectValues (p, factoryPresets()[(size_t) i].values);
            EXPECT_EQ (p.getCurrentProgram(), i);
            EXPECT_EQ (host.changes, std::vector<int> (numParameters, 1));
            EXPECT_EQ (host.begins, std::vector<int> (numParameters, 1));
            EXPECT_EQ (host.ends, std::vector<int> (numParameters, 1));
            EXPECT_EQ (host.programChanges, byUser ? 1 : 0);
        }

    // Numbers that are no program change nothing.
    VornKetraAudioProcessor p;
    setOddValues (p);
    const auto before = p.getParameterValues();
    for (int bad : { -1, p.getNumPrograms(), 1000 })
    {
        p.setCurrentProgram (bad);
        p.chooseProgram (bad);
    }
    expectValues (p, before);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// A project saved after loading a preset and editing it: restored, it has its own values and
// the program it was saved with, so a host that sends that program again changes nothing.
TEST_F (ProgramTest, RestoredStateKeepsItsValuesAndItsProgram)
{
    VornKetraAudioProcessor saved;
    saved.chooseProgram (4);
    vktest::setParam (saved, "threshold", -70.0f);
    const auto edited = saved.getParameterValues();
    const auto state = stateOf (saved);

    VornKetraAudioProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    expectValues (restored, edited);
    EXPECT_EQ (restored.getCurrentProgram(), 4);

    // Still the format every 700 build reads: the same tree, one property more.
    const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());
    EXPECT_EQ (tree.getType().toString(), "PARAMETERS");
    EXPECT_EQ ((int) tree.getProperty ("version"), 700);
    EXPECT_EQ ((int) tree.getProperty ("program"), 4);
    EXPECT_EQ (tree.getNumChildren(), (int) numParameters);
}

// States without a usable program (saved before there were programs, or damaged): the preset
// their values are, or the first.
TEST_F (ProgramTest, StateWithoutAProgramGetsThePresetItsValuesAre)
{
    VornKetraAudioProcessor source;
    source.setCurrentProgram (1);
    const auto harmonicOnly = source.parameters.copyState().createCopy();
    setOddValues (source);
    const auto odd = source.parameters.copyState().createCopy();

    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        juce::var program; // void: none
        int expected;
    };
    const Case cases[] = {
        { "no program, preset values", harmonicOnly, {}, 1 },
        { "no program, other values", odd, {}, 0 },
        { "program out of range", harmonicOnly, 99, 1 },
        { "negative program", odd, -1, 0 },
        { "program as text", harmonicOnly, "3", 1 },
        { "program 5 with other values", odd, 5, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = c.tree.createCopy();
        tree.setProperty ("version", 700, nullptr);
        if (! c.program.isVoid())
            tree.setProperty ("program", c.program, nullptr);
        const auto m = blob (tree);

        VornKetraAudioProcessor p;
        p.setCurrentProgram (2);
        p.setStateInformation (m.getData(), (int) m.getSize());
        EXPECT_EQ (p.getCurrentProgram(), c.expected);
    }
}

// On the thread that runs the audio, a program change waits for the message thread, which loads
// it within a timer tick; a state restored in the meantime cancels it. On another thread it
// loads at once.
TEST_F (ProgramTest, ProgramChangeOnTheAudioThreadLoadsOnTheMessageThread)
{
    for (bool restoreInBetween : { false, true })
    {
        SCOPED_TRACE (restoreInBetween ? "state restored before the timer" : "nothing in between");
        VornKetraAudioProcessor p;
        setOddValues (p);
        const auto odd = p.getParameterValues();
        const auto state = stateOf (p);
        p.prepareToPlay (44100, 512);

        std::thread audio ([&p]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);
            p.setCurrentProgram (2);
            p.processBlock (buffer, midi);
        });
        audio.join();

        expectValues (p, odd);
        EXPECT_EQ (p.getCurrentProgram(), 2);
        if (restoreInBetween)
            p.setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (100);
        expectValues (p, restoreInBetween ? odd : preset ("Ketra only"));
    }

    // A thread that runs no audio: a host's main thread while the framework runs its messages
    // on a thread of its own.
    VornKetraAudioProcessor p;
    p.prepareToPlay (44100, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    std::thread host ([&p] { p.setCurrentProgram (4); });
    host.join();
    expectValues (p, preset ("More air"));
}
