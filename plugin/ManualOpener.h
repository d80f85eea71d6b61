#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace vk
{
// Shows the embedded manual: writes it to a new temporary file and asks the desktop to open
// that file. The opener is started directly, without a shell, with the file's absolute path as
// its only argument. It is watched from the message thread; if it cannot start or ends with an
// error, onFailure is called (by default a warning box "Failed to open the PDF.").
class ManualOpener : private juce::Timer
{
public:
    // openerCommand: the program that opens a document with the desktop's default application.
    explicit ManualOpener (juce::String openerCommand = "xdg-open");
    ~ManualOpener() override;

    // Message thread. Writes the manual and starts the opener; returns the file written.
    juce::File open();

    // Message thread; replaces the default warning box.
    std::function<void()> onFailure;

    // A new file in the temporary folder whose name ends with "embedded_pdf.pdf", holding the
    // whole manual. Returns a non-existent file if it could not be written completely.
    static juce::File writeManualToTempFile();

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
    std::vector<RunningOpener> running;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualOpener)
};
} // namespace vk
