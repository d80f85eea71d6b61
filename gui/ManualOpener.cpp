/*
 * Writes the manual through a ManualFile, starts the opener as a child process and keeps it, with
 * its start time, in a list that a 100 ms timer polls. A finished opener with a non-zero exit code
 * counts as a failure; one still running after the timeout is dropped without one. Each failure
 * goes to onFailure, or to the warning box when none is set.
 */
#include "gui/ManualOpener.h"

namespace vk
{
ManualOpener::ManualOpener (juce::String command, ManualFile* file)
    : openerCommand (std::move (command)), manualFile (file)
{
}

ManualOpener::~ManualOpener()
{
    stopTimer();
}

juce::File ManualOpener::open()
{
    auto& target = manualFile != nullptr ? *manualFile : ManualFile::forThisProcess();
    const auto file = target.write();

    if (! file.existsAsFile())
    {
        reportFailure();
        return file;
    }

    auto process = std::make_unique<juce::ChildProcess>();

    // Argument list, not a command line: the path reaches the opener unchanged, spaces in the
    // file name and whatever characters the temporary folder's name holds.
    if (! process->start (juce::StringArray { openerCommand, file.getFullPathName() }, 0))
    {
        reportFailure();
        return file;
    }

    running.push_back ({ std::move (process), juce::Time::getMillisecondCounter() });
    startTimer (100);
    return file;
}

void ManualOpener::showFailureAlert()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                            "Error",
                                            "Failed to open the PDF.");
}

void ManualOpener::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    bool failed = false;

    for (auto it = running.begin(); it != running.end();)
    {
        if (! it->process->isRunning())
        {
            // Several failures found in one poll are reported once.
            failed = failed || it->process->getExitCode() != 0;
            it = running.erase (it);
        }
        else if (now - it->startMs > watchTimeoutMs)
        {
            // Unsigned subtraction still gives the elapsed time across the counter's wraparound.
            it = running.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Stopped once nothing is left to watch; the next open starts it again.
    if (running.empty())
        stopTimer();

    if (failed)
        reportFailure();
}

void ManualOpener::reportFailure()
{
    if (onFailure != nullptr)
        onFailure();
    else
        showFailureAlert();
}
} // namespace vk
