// WinExec: a program and one argument, no shell, detached, no zombie.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/winapi.h"
#include "testutil.h"

namespace {

// A program that writes what it was given, and how it runs, beside itself.
void WriteRecorder(const std::string& path)
{
    // The record is written under a temporary name and then renamed, so whoever waits for
    // record.txt never reads half of it. The script finds its folder from $0, which keeps
    // recorders in different folders apart.
    WriteWholeFile(path,
                   "#!/bin/sh\n"
                   "out=\"$(dirname \"$0\")/record.txt\"\n"
                   "{\n"
                   "  echo \"argc=$#\"\n"
                   "  for a in \"$@\"; do echo \"arg=$a\"; done\n"
                   "  echo \"stdin=$(readlink /proc/$$/fd/0)\"\n"
                   "  echo \"sid=$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                   "} > \"$out.tmp\"\n"
                   "mv \"$out.tmp\" \"$out\"\n");
    chmod(path.c_str(), 0755);
}

// Waits for the launched program's record; the program runs on its own.
std::string AwaitRecord(const std::string& path)
{
    // Waits up to 1000 times 10 ms, about ten seconds, and stops as soon as the record is there.
    for (int i = 0; i < 1000 && !FileExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadWholeFile(path);
}

bool HasNoChild()
{
    int status;
    // waitpid gives 0 for a child still running and a process id for one that has ended unreaped.
    // Only -1 with ECHILD means that there is no child at all.
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

TEST(WinExec, PassesTheRestOfTheLineAsOneArgumentWithoutAShell)
{
    TempDir dir;
    std::string program = dir / "recorder";
    WriteRecorder(program);
    // Everything after the first space belongs to the one argument. A shell would split it at the
    // semicolon, expand $HOME, `id` and the star, and create the file that is checked for at the
    // end.
    std::string line = program + " /tmp/my file.txt; touch " + (dir / "pwned") + " $HOME `id` *";
    UINT result = WinExec(line.c_str(), SW_SHOWNORMAL);
    // WinExec reports success as a value above 31 and failures as values below 32.
    EXPECT_GT(result, 31u);
    EXPECT_TRUE(HasNoChild()) << "the caller is left with no child to reap";

    std::string record = AwaitRecord(dir / "record.txt");
    EXPECT_NE(record.find("argc=1\n"), std::string::npos) << record;
    EXPECT_NE(record.find("arg=/tmp/my file.txt; touch " + (dir / "pwned") + " $HOME `id` *\n"), std::string::npos)
        << record;
    EXPECT_NE(record.find("stdin=/dev/null\n"), std::string::npos) << record;
    // The closing newline makes this compare the whole number, so session 12 is not found in a
    // record that says 123.
    EXPECT_EQ(record.find("sid=" + std::to_string(getsid(0)) + "\n"), std::string::npos)
        << "the program runs in a session of its own: " << record;
    EXPECT_FALSE(FileExists(dir / "pwned"));
}

TEST(WinExec, ALineWithoutASpaceIsTheProgramAloneFoundInPath)
{
    TempDir dir;
    WriteRecorder(dir / "zolt-recorder");
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder that does not exist comes first, so the search has to go on past it to find the
    // recorder.
    setenv("PATH", ("/nonexistent:" + dir.path + ":" + savedPath).c_str(), 1);
    UINT result = WinExec("zolt-recorder", SW_SHOWNORMAL);
    // Put back before the checks, so that later tests see the usual PATH whatever happens here.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_GT(result, 31u);
    std::string record = AwaitRecord(dir / "record.txt");
    EXPECT_NE(record.find("argc=0\n"), std::string::npos) << record;
    EXPECT_TRUE(HasNoChild());
}

TEST(WinExec, AProgramWhosePathHoldsASpaceRunsAlone)
{
    TempDir dir;
    mkdir((dir / "My Files").c_str(), 0755);
    // The first word of the line names a program too: it must not be the one that runs.
    WriteRecorder(dir / "My");
    WriteRecorder(dir / "My Files/recorder");
    // The whole line names an existing file and so is taken as the program, with no argument.
    // Split at the first space it would run the other recorder with "Files/recorder" as its
    // argument.
    UINT result = WinExec((dir / "My Files/recorder").c_str(), SW_SHOWNORMAL);
    EXPECT_GT(result, 31u);
    std::string record = AwaitRecord(dir / "My Files/record.txt");
    EXPECT_NE(record.find("argc=0\n"), std::string::npos) << record;
    EXPECT_FALSE(FileExists(dir / "record.txt"));

    // A decoded file has no execute bit: it fails to start, and still nothing else runs.
    WriteWholeFile(dir / "My Files/decoded", "#!/bin/sh\n");
    // The file exists but cannot run. Falling back to the first word would start the recorder
    // beside it, whose record is looked for below.
    EXPECT_LT(WinExec((dir / "My Files/decoded").c_str(), SW_SHOWNORMAL), 32u);
    // A program started by mistake runs on its own, so it gets time to leave its mark before the
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(FileExists(dir / "record.txt"));
}

TEST(WinExec, ProgramsThatCannotStartGiveASmallNumber)
{
    TempDir dir;
    // If it were run in spite of its mode, for instance by handing it to a shell, it would leave
    // the file "ran".
    WriteWholeFile(dir / "not-executable", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    chmod((dir / "not-executable").c_str(), 0644);
    // Without a #! line only a shell would run this; nothing may.
    WriteWholeFile(dir / "no-interpreter", "touch " + (dir / "ran") + "\n");
    chmod((dir / "no-interpreter").c_str(), 0755);
    mkdir((dir / "folder").c_str(), 0755);

    // An empty line, one whose first word is empty, names not found in PATH with and without an
    // argument, and paths that exist but cannot be executed.
    const std::string lines[] = {
        "",
        " leading-space",
        "zolt-no-such-program-anywhere",
        "zolt-no-such-program-anywhere with argument",
        dir / "missing",
        dir / "not-executable",
        dir / "no-interpreter",
        dir / "folder",
    };
    for (const std::string& line : lines) {
        EXPECT_LT(WinExec(line.c_str(), SW_SHOWNORMAL), 32u) << line;
        // A failed start must not leave a child behind either, so this is asked after every line.
        EXPECT_TRUE(HasNoChild()) << line;
    }
    // 2 is the Windows code for a file not found, here after a search through PATH.
    EXPECT_EQ(WinExec("zolt-no-such-program-anywhere", SW_SHOWNORMAL), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(FileExists(dir / "ran"));
}

TEST(WinExec, TheResultSaysWhyAProgramDidNotStart)
{
    // The launcher's error pipe brings back why the exec failed.
    TempDir dir;
    WriteWholeFile(dir / "not-executable", "#!/bin/sh\n");
    chmod((dir / "not-executable").c_str(), 0644);
    WriteWholeFile(dir / "no-interpreter", "#!/zolt/no/such/shell\n");
    chmod((dir / "no-interpreter").c_str(), 0755);
    WriteWholeFile(dir / "no-format", std::string("\x7f\x01garbage", 9));
    chmod((dir / "no-format").c_str(), 0755);
    // A missing file gives 2 and a missing execute permission 5. A script whose interpreter is
    // missing fails in exec with the same ENOENT as a missing file, yet 11 is expected, as for a
    // file in no known format. The error number alone therefore cannot decide the result.
    const struct {
        std::string line;
        UINT result;
    } cases[] = {
        {dir / "missing", 2},
        {dir / "not-executable", 5},
        {dir / "no-interpreter", 11},
        {dir / "no-format", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.result) << c.line;
}
