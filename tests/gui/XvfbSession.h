#pragma once

#include <string>
#include <sys/types.h>

// A private virtual X server for GUI tests: started on the first free display from :80 upward,
// with GLX and a white root window (so a window's edges show in a screenshot), stopped by pid.
// Call XInitThreads before start(): start() itself connects to the server to see it is ready.
class XvfbSession
{
public:
    XvfbSession() = default;
    ~XvfbSession();

    // Starts the server and waits until it accepts connections. Returns false if none started.
    bool start (int firstDisplay = 80, int lastDisplay = 160);
    void stop();

    // ":N", or empty when not running.
    const std::string& getDisplayName() const { return displayName; }
    bool isRunning() const { return pid > 0; }

    static constexpr int screenWidth = 1024;
    static constexpr int screenHeight = 1152; // a window at twice the scale fits

private:
    bool startOn (int display);

    pid_t pid = -1;
    std::string displayName;
};
