#pragma once

#include <string>
#include <vector>

// Runs the built vorn-ketra binary as a user would: in a folder, with extra environment, a
// time limit and optionally a signal after a delay.
namespace vktest
{
struct RunOptions
{
    std::string workingDir;            // empty: the test's own
    std::vector<std::string> env;      // "NAME=value"
    double timeoutSeconds = 600.0;     // then SIGKILL, and timedOut is set
    int signalAfterMs = -1;            // send `signal` this long after the start
    int signal = 2;                    // SIGINT
};

struct RunResult
{
    int exitCode = -1;   // -1 when ended by a signal
    int signal = 0;      // the signal that ended it
    bool timedOut = false;
    std::string output;  // stdout and stderr together
};

RunResult runRenderer (const std::vector<std::string>& args, const RunOptions& options = {});

// True when the output is exactly one line starting with "vorn-ketra: error: ".
bool isOneLineError (const std::string& output);

// A fresh folder under /tmp, removed with everything in it at the end of the scope.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return dir; }
    std::string operator/ (const std::string& name) const { return dir + "/" + name; }
    // Names in the folder (recursively) that start with ".vk-": temporary files left behind.
    std::vector<std::string> leftoverTemporaries() const;

private:
    std::string dir;
};

std::string readBytes (const std::string& path);
void writeBytes (const std::string& path, const std::string& bytes);
} // namespace vktest
