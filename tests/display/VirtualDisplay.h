#pragma once

#include <string>
#include <sys/types.h>

// A private X server (Xvfb with GLX, Mesa renders in software) for tests that open windows.
// It takes the first free display number from :90 upward and is stopped when destroyed.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;

    bool isRunning() const { return pid > 0; }
    // The DISPLAY value, e.g. ":90".
    std::string getName() const { return ":" + std::to_string (number); }

    // Points DISPLAY at this server and readies Xlib for a program that is no standalone
    // JUCE application: thread support for the OpenGL render thread, and an error handler
    // that ignores the errors of a server without a window manager (whose atom look-ups
    // fail) instead of exiting. Call before the first X connection.
    void useForThisProcess() const;

private:
    bool start (int displayNumber);
    void stop();

    pid_t pid = -1;
    int number = -1;
};
