#pragma once

#include <string>

namespace vk
{
// Removes the renderer's temporary files and the folders it created when SIGINT or SIGTERM
// ends the process, then lets the signal end it as usual. The paths sit in fixed tables (files
// and folders apart, so many folders never crowd out a temporary file), so the handler only
// calls unlink and rmdir. Any thread may remember and forget paths.
namespace SignalCleanup
{
void install();

// Registers a path to remove on a signal; returns a slot for forget(), or -1 if the table is full.
int remember (const std::string& path, bool isFolder);
void forget (int slot);

// While any Deferral is in scope, SIGINT and SIGTERM are only noted, so a set of renames is
// never cut in half. When the last one ends, a noted signal cleans up and ends the process
// as it would have; a signal that late finds the renames complete, which are kept.
class Deferral
{
public:
    Deferral();
    ~Deferral();

    // Signals stay dropped after this scope, until the process exits: once every file is
    // in place, a late Ctrl-C must not turn the finished render into a reported failure.
    void keepUntilExit() noexcept { kept = true; }

private:
    bool kept = false;
};
} // namespace SignalCleanup
} // namespace vk
