// The built standalone app, started as a user would on the tests' X server: its window reads
// the product's name.

#include "tests/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

    std::vector<std::string> names;
    bool found = false;
    for (int tries = 0; tries < 200 && ! found; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        names = GuiTest::topLevelWindowNames();
        for (const auto& n : names)
            found = found || n == "Vorn Ketra";
    }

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
