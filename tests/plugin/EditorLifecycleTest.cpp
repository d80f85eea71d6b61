// Opening and closing the editor while audio runs, and sample-rate reports that arrive after
// the editor has closed.
#include "tests/gui/GuiTestSupport.h"
#include "TestSignal.h"

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

using namespace vk;

namespace
{
std::unique_ptr<juce::AudioProcessorEditor> openEditor (VornKetraAudioProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (editor != nullptr)
    {
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    return editor;
}

// As a host's wrapper closes it.
void closeEditor (VornKetraAudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
    editor.reset();
}

// The host's audio thread: real-time blocks until stopped.
class AudioThread
{
public:
    explicit AudioThread (VornKetraAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this]
        {
            TestSignal signal (44100.0);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            while (! stopRequested)
            {
                signal.fill (buffer);
                processor.processBlock (buffer, midi);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    VornKetraAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};
} // namespace

// The DISABLED_Child tests run in a child process started by the last test of this file,
// so that JUCE's leak detector, which reports when the process ends, can be read from its
// output, and so that freed memory can be poisoned.
TEST (EditorLifecycle, DISABLED_ChildOpenAndClose50TimesWhileAudioRuns)
{
    VornKetraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto& mix = *processor.parameters.getParameter ("harmoKetraMix");
    auto& smart = *processor.parameters.getParameter ("smartResynth");

    AudioThread audio (processor);

    for (int i = 0; i < 50; ++i)
    {
        auto editor = openEditor (processor);
        ASSERT_NE (editor, nullptr);

        // Some editors close at once, before their OpenGL context has rendered; others live
        // through several timer ticks, frames and parameter changes.
        const int lifeMs = (i % 5) * 40;
        if (i % 7 == 3)
        {
            mix.setValueNotifyingHost (juce::Random (i).nextFloat());
            smart.setValueNotifyingHost (smart.getValue() > 0.5f ? 0.0f : 1.0f);
        }
        if (lifeMs > 0)
            GuiTest::pumpMessages (lifeMs);

        closeEditor (processor, editor);
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    GuiTest::pumpMessages (50);
    audio.stop();
    EXPECT_GT (audio.blocks.load(), 50);
}

TEST (EditorLifecycle, DISABLED_ChildSampleRateReportNeverReachesAClosedEditor)
{
    VornKetraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    for (int i = 0; i < 10; ++i)
    {
        auto editor = openEditor (processor);
        GuiTest::pumpMessages (20);

        // The report is posted from the preparing thread; the editor closes before the message
        // loop delivers it.
        std::thread preparer ([&processor, i] { processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, 512); });
        preparer.join();
        closeEditor (processor, editor);
        GuiTest::pumpMessages (30);
    }

    // The processor is left without a listener: a later report goes nowhere.
    processor.prepareToPlay (96000.0, 512);
    GuiTest::pumpMessages (30);
}

// Two instances with open windows, as on two tracks: one closes while the other goes on
// drawing. Each round the survivor draws frames right after the other's OpenGL context is gone.
TEST (EditorLifecycle, DISABLED_ChildOneOfTwoWindowsClosesWhileTheOtherDraws)
{
    VornKetraAudioProcessor first, second;
    first.prepareToPlay (44100.0, 512);
    second.prepareToPlay (44100.0, 512);
    AudioThread audio (first);

    auto staying = openEditor (first);
    ASSERT_NE (staying, nullptr);

    for (int i = 0; i < 15; ++i)
    {
        auto closing = openEditor (second);
        ASSERT_NE (closing, nullptr);
        closing->setTopLeftPosition (500, 0);
        GuiTest::pumpMessages (60 + (i % 3) * 40);

        closeEditor (second, closing);
        staying->repaint();
        GuiTest::pumpMessages (100);
    }

    closeEditor (first, staying);
    audio.stop();
}

TEST (EditorLifecycle, OpenAndCloseWithoutCrashesLeaksOrAssertions)
{
    // glibc fills freed blocks with this byte (the per-thread cache, which it would skip, is
    // off): a call that reached a closed editor would follow a poisoned pointer and crash.
    setenv ("MALLOC_PERTURB_", "165", 1);
    setenv ("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                          "--gtest_filter=EditorLifecycle.DISABLED_Child*",
                                                          "--gtest_also_run_disabled_tests" });
    unsetenv ("MALLOC_PERTURB_");
    unsetenv ("GLIBC_TUNABLES");
    ASSERT_TRUE (started);

    const auto output = child.readAllProcessOutput();
    const bool finished = child.waitForProcessToFinish (240000);

    ASSERT_TRUE (finished) << output;
    // A child killed by a signal also reports exit code 0, so its summary line is what counts.
    EXPECT_EQ (child.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("[  PASSED  ] 3 tests")) << "the child crashed or one of its tests failed";

    // In a debug build JUCE counts the live instances of its classes and ours and, when the
    // process ends, prints each class that still has some and logs an assertion for it. The
    // only objects meant to live that long are the four embedded fonts, which the font manager
    // keeps for the life of the module, with their glyph caches.
    std::map<juce::String, int> leaked;
    juce::StringArray lines;
    lines.addLines (output);

    for (const auto& line : lines)
    {
        if (line.contains ("Leaked objects detected:"))
        {
            leaked[line.fromLastOccurrenceOf ("of class ", false, false).trim()] =
                line.fromFirstOccurrenceOf ("detected:", false, false).getIntValue();
        }
        else if (line.contains ("JUCE Assertion failure"))
        {
            EXPECT_TRUE (line.contains ("juce_LeakedObjectDetector.h")) << line;
        }
    }

    const int fonts = leaked["Typeface"];
    EXPECT_LE (fonts, 4);

    for (const auto& [name, count] : leaked)
    {
        if (name == "Typeface" || name == "CustomTypeface" || name == "FTFaceWrapper"
            || name == "OwnedArray" || name == "MemoryBlock")
            EXPECT_EQ (count, fonts) << name << ": one per font";
        else if (name == "FTLibWrapper")
            EXPECT_EQ (count, 1) << name;
        else if (name == "Path")
            EXPECT_EQ (count, leaked["GlyphInfo"]) << "one outline per cached glyph";
        else if (name != "GlyphInfo")
            ADD_FAILURE() << "leaked: " << count << " instance(s) of " << name;
    }

    if (::testing::Test::HasFailure())
        std::cout << "Output of the child process:\n" << output << std::endl;
}

