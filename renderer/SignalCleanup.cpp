#include "renderer/SignalCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vk
{
namespace
{
struct Slot
{
    std::array<char, 4096> path {};
    bool isFolder = false;
    volatile std::sig_atomic_t used = 0;
};
std::array<Slot, 64> slots;
volatile std::sig_atomic_t deferring = 0;

extern "C" void onSignal (int sig)
{
    // A flag, not a signal mask: the signal may land on any of the process's threads.
    if (deferring)
        return;
    // Files first, then folders (newest first), so a folder is empty when it is removed.
    for (auto& s : slots)
        if (s.used && ! s.isFolder)
            unlink (s.path.data());
    for (size_t i = slots.size(); i-- > 0;)
        if (slots[i].used && slots[i].isFolder)
            rmdir (slots[i].path.data());
    std::signal (sig, SIG_DFL);
    std::raise (sig);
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
    if (path.size() >= slots[0].path.size())
        return -1;
    for (size_t i = 0; i < slots.size(); ++i)
        if (! slots[i].used)
        {
            std::memcpy (slots[i].path.data(), path.c_str(), path.size() + 1);
            slots[i].isFolder = isFolder;
            std::atomic_signal_fence (std::memory_order_seq_cst);
            slots[i].used = 1;
            return (int) i;
        }
    return -1;
}

void SignalCleanup::forget (int slot)
{
    if (slot >= 0 && slot < (int) slots.size())
        slots[(size_t) slot].used = 0;
}

SignalCleanup::Deferral::Deferral()
{
    deferring = 1;
}

SignalCleanup::Deferral::~Deferral()
{
    if (! kept)
        deferring = 0;
}
} // namespace vk
