#pragma once

#include <string>

namespace vk
{
// Removes the renderer's temporary files and the folders it created when SIGINT or SIGTERM
// ends the process, then lets the signal end it as usual. The paths sit in a fixed table, so
// the handler only calls unlink and rmdir.
class SignalCleanup
{
public:
    static void install();

    // Registers a path to remove on a signal; returns a slot for forget(), or -1 if the table is full.
    static int remember (const std::string& path, bool isFolder);
    static void forget (int slot);

    // While in scope, SIGINT and SIGTERM are only noted and then dropped, so a set of renames
    // is never cut in half: a signal that late finds the render complete, which is kept.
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
};
} // namespace vk
