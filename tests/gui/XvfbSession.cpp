#include "XvfbSession.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbSession::~XvfbSession()
{
    stop();
}

bool XvfbSession::start (int firstDisplay, int lastDisplay)
{
    for (int display = firstDisplay; display <= lastDisplay; ++display)
    {
        const std::string lock = "/tmp/.X" + std::to_string (display) + "-lock";
        struct stat info {};

        if (stat (lock.c_str(), &info) == 0)
            continue;

        if (startOn (display))
            return true;
    }

    return false;
}

namespace
{
// The pid that the X server of this display wrote into its lock file, or -1.
pid_t lockOwner (int display)
{
    const std::string lock = "/tmp/.X" + std::to_string (display) + "-lock";
    FILE* file = std::fopen (lock.c_str(), "r");

    if (file == nullptr)
        return -1;

    long owner = -1;
    if (std::fscanf (file, "%ld", &owner) != 1)
        owner = -1;

    std::fclose (file);
    return (pid_t) owner;
}
} // namespace

bool XvfbSession::startOn (int display)
{
    const std::string name = ":" + std::to_string (display);
    const std::string screen = std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24";

    const pid_t child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        const int devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
        // -noreset: the server must not reset when the probe below disconnects.
        execlp ("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "+extension", "GLX",
                "-wr", "-noreset", "-nolisten", "tcp", (char*) nullptr);
        _exit (127);
    }

    // Ready when a client can connect to our own server (the lock file names its owner); given
    // up when the server ends, which it does at once if another one took the display.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (waitpid (child, nullptr, WNOHANG) != 0)
            return false;

        if (lockOwner (display) == child)
        {
            if (Display* probe = XOpenDisplay (name.c_str()))
            {
                XCloseDisplay (probe);
                pid = child;
                displayName = name;
                return true;
            }
        }

        usleep (50000);
    }

    kill (child, SIGTERM);
    waitpid (child, nullptr, 0);
    return false;
}

void XvfbSession::stop()
{
    if (pid <= 0)
        return;

    kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    pid = -1;
    displayName.clear();
}
