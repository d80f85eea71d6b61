#include "renderer/SignalCleanup.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace vk
{
namespace
{
enum class SlotState
{
    freeSlot,
    claimed, // a thread is copying its path in
    inUse
};

struct Slot
{
    std::array<char, 4096> path {};
    std::atomic<SlotState> state { SlotState::freeSlot };
};

// Enough for 64 parallel renders with stems; folders beyond their table are only left behind
// empty after a signal.
constexpr size_t tableSize = 256;
std::array<Slot, tableSize> files, folders;

std::atomic<int> deferrals { 0 };
std::atomic<int> pendingSignal { 0 };
std::atomic<bool> dying { false };

static_assert (std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                   && std::atomic<SlotState>::is_always_lock_free,
               "the signal handler needs lock-free atomics");

void cleanUpAndRaise (int sig)
{
    dying = true;
    // Files first, then folders (newest first), so a folder is empty when it is removed.
    for (auto& s : files)
        if (s.state.load() == SlotState::inUse)
            unlink (s.path.data());
    for (size_t i = folders.size(); i-- > 0;)
        if (folders[i].state.load() == SlotState::inUse)
            rmdir (folders[i].path.data());
    // Ends the process now, even inside the handler (where the signal is blocked), before the
    // other threads can go on without their files.
    std::signal (sig, SIG_DFL);
    sigset_t only;
    sigemptyset (&only);
    sigaddset (&only, sig);
    pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
    std::raise (sig);
}

extern "C" void onSignal (int sig)
{
    const int savedErrno = errno;
    // A counter, not a signal mask: the signal may land on any of the process's threads.
    if (deferrals.load() > 0)
        pendingSignal = sig;
    // The last deferral may have ended in between, without seeing the note.
    if (deferrals.load() == 0)
        cleanUpAndRaise (sig);
    errno = savedErrno;
}
} // namespace

void SignalCleanup::install()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

int SignalCleanup::remember (const std::string& path, bool isFolder)
{
    auto& table = isFolder ? folders : files;
    if (path.size() >= table[0].path.size())
        return -1;
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto expected = SlotState::freeSlot;
        if (! table[i].state.compare_exchange_strong (expected, SlotState::claimed))
            continue;
        std::memcpy (table[i].path.data(), path.c_str(), path.size() + 1);
        table[i].state = SlotState::inUse;
        // A handler already past this slot would leave the file behind: remove it here instead.
        if (dying.load() && ! isFolder)
            unlink (table[i].path.data());
        return (int) (isFolder ? i + tableSize : i);
    }
    return -1;
}

void SignalCleanup::forget (int slot)
{
    if (slot >= 0 && slot < (int) tableSize)
        files[(size_t) slot].state = SlotState::freeSlot;
    else if (slot >= (int) tableSize && slot < (int) (2 * tableSize))
        folders[(size_t) slot - tableSize].state = SlotState::freeSlot;
}

SignalCleanup::Deferral::Deferral()
{
    ++deferrals;
}

SignalCleanup::Deferral::~Deferral()
{
    if (kept)
        return;
    if (--deferrals == 0)
        if (const int sig = pendingSignal.exchange (0); sig != 0)
            cleanUpAndRaise (sig);
}
} // namespace vk
