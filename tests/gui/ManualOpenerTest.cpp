// The manual's opener and its file: one readable file per session, rewritten when missing or
// changed, the path passed as the only argument, every way of failing reported, and the
// process's own file gone with its process.
#include "tests/gui/GuiTestSupport.h"

#include "BinaryData.h"
#include "gui/ManualFile.h"
#include "gui/ManualOpener.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vk;

namespace
{
// Writes an opener script that records its arguments, one per line after their count.
class ManualOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One folder per test, so that tests running in parallel processes do not meet.
        folder = GuiTest::getOutputFolder().getChildFile (juce::String ("opener-")
                                                          + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        folder.deleteRecursively();
        folder.createDirectory();
        argsFile = folder.getChildFile ("args.txt");
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File makeOpener (int exitCode)
    {
        auto script = folder.getChildFile ("opener-" + juce::String (exitCode) + ".sh");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + argsFile.getFullPathName()
                                + "'\nexit " + juce::String (exitCode) + "\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    // Opens the manual and waits until the opener has been watched to its end.
    juce::File openWith (ManualOpener& opener, int& failures, bool openerRuns = true)
    {
        argsFile.deleteFile();
        opener.onFailure = [&failures] { ++failures; };
        auto file = opener.open();
        if (openerRuns)
            GuiTest::pumpUntil ([this] { return openerArguments().size() >= 2; }, 3000);
        GuiTest::pumpMessages (400);
        return file;
    }

    juce::StringArray openerArguments() const
    {
        juce::StringArray args;
        args.addLines (argsFile.loadFileAsString());
        args.removeEmptyStrings();
        return args;
    }

    static bool holdsTheWholeManual (const juce::File& file)
    {
        juce::MemoryBlock content;
        return file.loadFileAsData (content)
               && content == juce::MemoryBlock (BinaryData::Vorn_manual_pdf, (size_t) BinaryData::Vorn_manual_pdfSize);
    }

    juce::File folder, argsFile;
};
} // namespace

TEST_F (ManualOpenerTest, OpensWriteOneReadableFileThatGoesWithTheSession)
{
    const auto session = folder.getChildFile ("session");
    juce::File manual;
    {
        ManualFile manualFile (session);
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;

        manual = openWith (opener, failures);
        EXPECT_EQ (manual, session.getChildFile ("Vorn Ketra Manual.pdf"));
        EXPECT_TRUE (holdsTheWholeManual (manual));
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));

        // A rewrite replaces the file (a new one is renamed over it), so the same inode means
        // the second click left it alone.
        const auto inode = [&manual]
        {
            struct stat info {};
            return stat (manual.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : (ino_t) 0;
        };
        const auto written = inode();
        EXPECT_EQ (openWith (opener, failures), manual) << "the second click opens the same file";
        EXPECT_EQ (inode(), written) << "and does not write it again";
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));

        juce::Array<juce::File> inFolder;
        session.findChildFiles (inFolder, juce::File::findFilesAndDirectories, true);
        ASSERT_EQ (inFolder.size(), 1) << "nothing else is left beside it";
        EXPECT_EQ (inFolder[0], manual);
        EXPECT_EQ (failures, 0);

        struct stat info {};
        ASSERT_EQ (stat (session.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << "a private folder";
    }

    EXPECT_FALSE (manual.exists()) << "the session is over";
    EXPECT_FALSE (session.exists());
}

TEST_F (ManualOpenerTest, AMissingOrChangedManualIsWrittenAgain)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
    int failures = 0;

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> damage;
    };

    const Case cases[] = {
        { "deleted", [] (const juce::File& f) { f.deleteFile(); } },
        { "folder deleted", [] (const juce::File& f) { f.getParentDirectory().deleteRecursively(); } },
        { "truncated", [] (const juce::File& f) { f.replaceWithText ("%PDF-1.4"); } },
        { "same size, other content", [] (const juce::File& f)
          {
              juce::MemoryBlock content;
              f.loadFileAsData (content);
              static_cast<char*> (content.getData())[content.getSize() / 2] ^= 0x20;
              f.replaceWithData (content.getData(), content.getSize());
          } },
    };

    const auto manual = openWith (opener, failures);
    ASSERT_TRUE (holdsTheWholeManual (manual));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.damage (manual);
        ASSERT_FALSE (holdsTheWholeManual (manual));

        EXPECT_EQ (openWith (opener, failures), manual);
        EXPECT_TRUE (holdsTheWholeManual (manual));
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", manual.getFullPathName() }));
    }

    EXPECT_EQ (failures, 0);
}

TEST_F (ManualOpenerTest, PassesOnlyThePathEvenWithShellCharactersInTheTemporaryFolder)
{
    struct Case
    {
        const char* name;
        const char* tmpFolderName;
    };

    const Case cases[] = {
        { "plain", "plain" },
        { "spaces and shell syntax", "tmp dir; touch INJECTED; $(touch INJECTED2) `touch INJECTED3` 'q\" &" },
        { "leading dash", "-rf --help" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualFile manualFile (folder.getChildFile (c.tmpFolderName));
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;
        const auto file = openWith (opener, failures);

        EXPECT_EQ (file.getParentDirectory(), manualFile.getFolder());
        EXPECT_EQ (openerArguments(), (juce::StringArray { "1", file.getFullPathName() })) << "exactly one argument";
        EXPECT_EQ (failures, 0);
    }

    juce::Array<juce::File> injected;
    folder.findChildFiles (injected, juce::File::findFiles, true, "INJECTED*");
    EXPECT_TRUE (injected.isEmpty());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("INJECTED").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("INJECTED2").exists());
}

TEST_F (ManualOpenerTest, ReportsEveryWayOfFailing)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    {
        SCOPED_TRACE ("the opener ends with an error");
        ManualOpener opener (makeOpener (4).getFullPathName(), &manualFile);
        int failures = 0;
        openWith (opener, failures);
        EXPECT_TRUE (argsFile.existsAsFile());
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("there is no opener");
        ManualOpener opener ("vk-no-such-document-opener", &manualFile);
        int failures = 0;
        openWith (opener, failures, false);
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("the manual cannot be written");
        const auto notAFolder = folder.getChildFile ("plain-file");
        notAFolder.replaceWithText ("x");
        ManualFile unwritable (notAFolder.getChildFile ("session"));
        ManualOpener opener (makeOpener (0).getFullPathName(), &unwritable);
        int failures = 0;
        const auto file = openWith (opener, failures, false);
        EXPECT_FALSE (file.existsAsFile());
        EXPECT_FALSE (argsFile.existsAsFile()) << "nothing is opened";
        EXPECT_EQ (failures, 1);
    }
    {
        SCOPED_TRACE ("someone else's folder under the name");
        const auto taken = folder.getChildFile ("taken");
        ASSERT_TRUE (taken.createDirectory());
        ASSERT_EQ (chmod (taken.getFullPathName().toRawUTF8(), 0777), 0);
        {
            ManualFile open (taken);
            ManualOpener opener (makeOpener (0).getFullPathName(), &open);
            int failures = 0;
            EXPECT_FALSE (openWith (opener, failures, false).existsAsFile()) << "not written where others can change it";
            EXPECT_EQ (failures, 1);
        }
    }
    {
        SCOPED_TRACE ("success");
        ManualOpener opener (makeOpener (0).getFullPathName(), &manualFile);
        int failures = 0;
        openWith (opener, failures);
        EXPECT_EQ (failures, 0);
    }
}

TEST_F (ManualOpenerTest, FailureShowsTheWarningBox)
{
    ManualFile manualFile (folder.getChildFile ("session"));
    ManualOpener opener (makeOpener (1).getFullPathName(), &manualFile);
    opener.open();

    juce::AlertWindow* alert = nullptr;
    GuiTest::pumpUntil ([&alert]
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* a = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                alert = a;
        return alert != nullptr;
    }, 3000);

    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error");
    EXPECT_EQ (alert->getDescription(), "Error. Failed to open the PDF.") << "title and message";
    EXPECT_EQ (alert->getNumButtons(), 1);
    alert->exitModalState (0);
    GuiTest::pumpMessages (100);
}

// The process's own manual file: in "vorn-ketra-<pid>" in the temporary folder, which a new
// process clears of the folders of processes that have ended.
TEST_F (ManualOpenerTest, TheProcessFileLivesInAFolderNamedAfterTheProcess)
{
    const auto tempRoot = juce::File::getSpecialLocation (juce::File::tempDirectory);
    EXPECT_EQ (ManualFile::forThisProcess().getFolder(),
               tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) getpid())));

    // A process that has ended, one that runs (this one's parent) and a name that is no pid.
    const pid_t ended = fork();
    if (ended == 0)
        _exit (0);
    ASSERT_GT (ended, 0);
    waitpid (ended, nullptr, 0);

    const auto endedFolder = tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) ended));
    const auto runningFolder = tempRoot.getChildFile ("vorn-ketra-" + juce::String ((int) getppid()));
    const auto otherFolder = tempRoot.getChildFile ("vorn-ketra-notes");
    const bool runningExisted = runningFolder.exists();

    for (const auto& f : { endedFolder, runningFolder, otherFolder })
        ASSERT_TRUE (f.getChildFile (ManualFile::fileName).create());

    ManualFile::removeFoldersOfEndedProcesses (tempRoot);
    EXPECT_FALSE (endedFolder.exists());
    EXPECT_TRUE (runningFolder.exists());
    EXPECT_TRUE (otherFolder.exists());

    if (! runningExisted)
        runningFolder.deleteRecursively();
    otherFolder.deleteRecursively();
}

// Run by the next test in a child process: opens the manual twice with the process's own file.
TEST_F (ManualOpenerTest, DISABLED_ChildOpensTheManualTwice)
{
    ManualOpener opener ("true");
    const auto first = opener.open();
    const auto second = opener.open();
    ASSERT_EQ (first, second);
    ASSERT_TRUE (first.existsAsFile());
    std::cout << "manual: " << first.getFullPathName() << std::endl;
    GuiTest::pumpMessages (300);
}

TEST_F (ManualOpenerTest, TheProcessManualFileGoesWhenTheProcessEnds)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { self.getFullPathName(),
                                                  "--gtest_filter=ManualOpenerTest.DISABLED_ChildOpensTheManualTwice",
                                                  "--gtest_also_run_disabled_tests" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (60000)) << output;
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    const juce::File manual (output.fromFirstOccurrenceOf ("manual: ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim());
    EXPECT_EQ (manual.getFileName(), "Vorn Ketra Manual.pdf");
    EXPECT_TRUE (manual.getParentDirectory().getFileName().startsWith ("vorn-ketra-"));
    EXPECT_FALSE (manual.exists());
    EXPECT_FALSE (manual.getParentDirectory().exists());
}
