#include "plugin/ManualOpener.h"

#include "BinaryData.h"

namespace vk
{
ManualOpener::ManualOpener (juce::String command)
    : openerCommand (std::move (command))
{
}

ManualOpener::~ManualOpener()
{
    stopTimer();
}

juce::File ManualOpener::writeManualToTempFile()
{
    auto file = juce::File::createTempFile ("embedded_pdf.pdf");
    bool written = false;

    {
        juce::FileOutputStream out (file);

        if (out.openedOk())
        {
            written = out.write (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (! written)
    {
        file.deleteFile();
        return {};
    }

    return file;
}

juce::File ManualOpener::open()
{
    const auto file = writeManualToTempFile();

    if (! file.existsAsFile())
    {
        reportFailure();
        return file;
    }

    auto process = std::make_unique<juce::ChildProcess>();

    // Argument list, not a command line: the path reaches the opener unchanged, whatever
    // characters the temporary folder's name holds.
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
            failed = failed || it->process->getExitCode() != 0;
            it = running.erase (it);
        }
        else if (now - it->startMs > watchTimeoutMs)
        {
            it = running.erase (it);
        }
        else
        {
            ++it;
        }
    }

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
