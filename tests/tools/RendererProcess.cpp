/*
 * Starts the renderer as a child process, with stdout and stderr both sent to one temporary log
 * file. It then polls every 2 ms until the child exits, optionally sends it one signal, and kills
 * it if it exceeds the time limit. The result carries the exit code or ending signal plus the
 * log's whole contents. TempFolder gives each test a scratch directory under /tmp that is deleted
 * on destruction and can be searched for leftover ".vk-" files.
 */
#include "tools/RendererProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vktest
{
RunResult runRenderer (const std::vector<std::string>& args, const RunOptions& options)
{
    // mkstemp replaces the X's with a unique suffix and opens the file. If that fails, the result
    // returns unrun, with exitCode -1.
    char logName[] = "/tmp/vk-run-XXXXXX";
    const int logFd = mkstemp (logName);
    RunResult result;
    if (logFd < 0)
        return result;

    // The sanitizer run points the tests at the instrumented build of the same renderer.
    const char* binary = std::getenv ("VK_RENDERER_BINARY");
    // A VK_RENDERER_BINARY variable in the environment overrides the compiled-in path.
    std::vector<std::string> argStrings { binary != nullptr ? binary : VK_RENDERER_BINARY };
    argStrings.insert (argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back (a.data());
    // execv needs mutable, null-terminated char pointers. These point into argStrings, which must
    // stay alive until the exec.
    argv.push_back (nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        // In the child, both streams share one log, so their lines stay in the order they were
        // written.
        dup2 (logFd, 1);
        dup2 (logFd, 2);
        if (! options.workingDir.empty() && chdir (options.workingDir.c_str()) != 0)
            _exit (127);
        for (const auto& e : options.env)
            putenv (const_cast<char*> (e.c_str()));
        execv (argv[0], argv.data());
        _exit (127);
    }

    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    int status = 0;
    for (;;)
    {
        if (waitpid (pid, &status, WNOHANG) == pid)
            break;
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        // The signal goes out at most once, at the first poll past signalAfterMs; a negative value
        // turns it off.
        if (! signalled && options.signalAfterMs >= 0 && ms >= options.signalAfterMs)
        {
            kill (pid, options.signal);
            signalled = true;
        }
        if (ms > options.timeoutSeconds * 1000.0)
        {
            kill (pid, SIGKILL);
            // Reaps the killed child so that status reports SIGKILL.
            waitpid (pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    // Only one of exitCode and signal is set from the status; the other keeps its default.
    if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        result.signal = WTERMSIG (status);
    close (logFd);
    result.output = readBytes (logName);
    // The log is removed once read.
    unlink (logName);
    return result;
}

bool isOneLineError (const std::string& output)
{
    // Exactly one terminated line: the prefix sits at position 0 and the first newline is the last
    // byte.
    return output.rfind ("vorn-ketra: error: ", 0) == 0 && output.find ('\n') == output.size() - 1;
}

TempFolder::TempFolder()
{
    char name[] = "/tmp/vk-test-XXXXXX";
    // If mkdtemp fails, the path stays empty.
    dir = mkdtemp (name) != nullptr ? name : "";
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The error_code overload reports failures without throwing from the destructor.
    std::filesystem::remove_all (dir, ignored);
}

std::vector<std::string> TempFolder::leftoverTemporaries() const
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator (dir))
        if (e.path().filename().string().rfind (".vk-", 0) == 0)
            found.push_back (e.path().string());
    return found;
}

std::string readBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes (const std::string& path, const std::string& bytes)
{
    std::ofstream (path, std::ios::binary) << bytes;
}
} // namespace vktest
