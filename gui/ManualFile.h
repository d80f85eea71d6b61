#pragma once

#include <juce_core/juce_core.h>

namespace vk
{
// The embedded manual as one file on disk, written once and reused: "Vorn Ketra Manual.pdf"
// in a private folder. The folder and the file go when this object does; the process's own
// instance (forThisProcess) goes when the module is unloaded or the process ends, so a
// viewer opened from it keeps its document for the whole session. Message thread only.
class ManualFile
{
public:
    // folder: created on the first write (mode 0700), removed with everything in it by the
    // destructor.
    explicit ManualFile (juce::File folder);
    ~ManualFile();

    // The manual file, written if it is missing or differs from the embedded manual (a user
    // may have deleted or edited it). A non-existent file if it could not be written whole.
    juce::File write();

    const juce::File& getFolder() const { return folder; }
    juce::File getFile() const { return folder.getChildFile (fileName); }

    // "vorn-ketra-<pid>" in the system's temporary folder. Created on first use, when folders
    // left behind by processes that no longer run are removed first.
    static ManualFile& forThisProcess();

    // Removes every "vorn-ketra-<pid>" folder in tempRoot whose process is gone.
    static void removeFoldersOfEndedProcesses (const juce::File& tempRoot);

    static constexpr const char* fileName = "Vorn Ketra Manual.pdf";
    static constexpr const char* folderPrefix = "vorn-ketra-";

private:
    bool makePrivateFolder() const;
    bool holdsTheManual (const juce::File& file) const;

    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ManualFile)
};
} // namespace vk
