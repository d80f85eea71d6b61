#include "VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

extern char** environ;

namespace
{
bool pathExists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

// The pid an X server wrote into the display's lock file, or -1.
pid_t lockOwner (int n)
{
    std::ifstream lock ("/tmp/.X" + std::to_string (n) + "-lock");
    long owner = -1;
    return (lock >> owner) ? (pid_t) owner : -1;
}

bool isDisplayTaken (int n)
{
    return pathExists ("/tmp/.X" + std::to_string (n) + "-lock")
           || pathExists ("/tmp/.X11-unix/X" + std::to_string (n));
}
} // namespace

VirtualDisplay::VirtualDisplay()
{
    for (int n = 90; n < 140; ++n)
        if (! isDisplayTaken (n) && start (n))
            return;
}

VirtualDisplay::~VirtualDisplay()
{
    stop();
}

bool VirtualDisplay::start (int displayNumber)
{
    const auto name = ":" + std::to_string (displayNumber);
    std::vector<std::string> args { "Xvfb", name, "-screen", "0", "1024x768x24", "+extension", "GLX",
                                    "-nolisten", "tcp" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t child = -1;
    const auto spawned = posix_spawnp (&child, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return false;

    // Ready once its socket exists and the lock is its own; gone if another server (another
    // test running at the same time) took the number first.
    const auto socket = "/tmp/.X11-unix/X" + std::to_string (displayNumber);
    for (int i = 0; i < 200; ++i)
    {
        int status = 0;
        if (::waitpid (child, &status, WNOHANG) == child)
            return false;
        if (pathExists (socket) && lockOwner (displayNumber) == child)
        {
            pid = child;
            number = displayNumber;
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);
    return false;
}

void VirtualDisplay::stop()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    for (int i = 0; i < 100; ++i)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
        {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
}

void VirtualDisplay::useForThisProcess() const
{
    ::setenv ("DISPLAY", getName().c_str(), 1);
    XInitThreads();
    XSetErrorHandler (ignoreXError);
}
