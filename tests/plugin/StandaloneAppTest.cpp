// The built standalone app, started as a user would on the tests' X server: its window reads
// the product's name.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The names of the top-level windows on the display (no window manager: the root's children).
std::vector<std::string> windowNames (Display* display)
{
    std::vector<std::string> names;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return names;
    for (unsigned int i = 0; i < count; ++i)
    {
        // The framework writes the title as UTF-8 text, which XFetchName doesn't return.
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            names.emplace_back (reinterpret_cast<const char*> (name.value), name.nitems);
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return names;
}
} // namespace

TEST (StandaloneApp, WindowIsTitledWithTheProductName)
{
    char home[] = "/tmp/vk-standalone-XXXXXX";
    ASSERT_NE (mkdtemp (home), nullptr);

    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        // Its settings file goes to a home of its own.
        setenv ("HOME", home, 1);
        execl (VK_STANDALONE_BINARY, VK_STANDALONE_BINARY, (char*) nullptr);
        _exit (127);
    }

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    std::vector<std::string> names;
    bool found = false;
    for (int tries = 0; tries < 200 && ! found; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        names = windowNames (display);
        for (const auto& n : names)
            found = found || n == "Vorn Ketra";
    }
    XCloseDisplay (display);

    int status = 0;
    const bool exited = waitpid (pid, &status, WNOHANG) == pid;
    if (! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
    EXPECT_FALSE (exited) << "the app ended by itself, status " << status;
    std::system ((std::string ("rm -rf ") + home).c_str());

    EXPECT_TRUE (found) << "no window named \"Vorn Ketra\" among " << names.size() << " windows";
}
