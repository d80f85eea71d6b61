#pragma once

#include "gui/ManualFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vk
{
// Shows the embedded manual: writes it once to its file (ManualFile) and asks the desktop to
// open that file; later requests reuse it. The opener is started directly, without a shell, with the file's absolute path as
// its only argument. It is watched from the message thread; if it cannot start or ends with an
// error, onFailure is called (by default a warning box "Failed to open the PDF.").
class ManualOpener : private juce::Timer
{
public:
    // openerCommand: the program that opens a document with the desktop's default application.
    // manualFile: where the manual is written, not owned; by default the process's own.
    explicit ManualOpener (juce::String openerCommand = "xdg-open", ManualFile* manualFile = nullptr);
    ~ManualOpener() override;

    // Message thread. Writes the manual and starts the opener; returns the file written.
    juce::File open();

    // Message thread; replaces the default warning box.
    std::function<void()> onFailure;

    static void showFailureAlert();

    // An opener still running after this long is taken to show the document.
    static constexpr juce::uint32 watchTimeoutMs = 30000;

private:
    struct RunningOpener
    {
        std::unique_ptr<juce::ChildProcess> process;
        juce::uint32 startMs = 0;
    };

    void timerCallback() override;
    void reportFailure();

    juce::String openerCommand;
    ManualFile* manualFile;
    std::vector<RunningOpener> running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualOpener)
};
} // namespace vk
