// Small helpers shared by the tests: temporary folders, whole-file reads and
// writes, running a program with its output captured, child processes and a
// display of their own, and the tools the tests use.
#pragma once
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// The API layer's hooks, at hand in every test (some include only
// platform/seam.h, the answerers alone).
#include "platform/testhooks.h"

// The config folder ($XDG_CONFIG_HOME) that this test program uses.
std::string& TestConfigDir();

// A new empty folder under the system's temporary folder.
std::string MakeTempDir(const std::string& prefix = "zolt-test-");

// A temporary folder removed again when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The current directory while the object lives is folder (when not empty);
// afterwards it is the one the object found, even when that has gone since.
struct InFolder {
    int saved;
    explicit InFolder(const std::string& folder = "");
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Waits until the file exists, at most milliseconds; whether it does.
bool AwaitFile(const std::string& path, int milliseconds = 10000);

// A bound on a wait inside the program's own loops (GetMessage, a modal
// loop, WINMAIN): when the wait still runs after milliseconds, the test fails
// and rescue runs (from the Qt event loop) to end it. It is gone with the
// object, so that it never fires in a later test.
class Deadline {
public:
    Deadline(int milliseconds, std::function<void()> rescue);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    bool Expired() const { return *expired_; }

private:
    std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
    void* timer_ = nullptr;
};

// The end of a check that nothing was launched: a program started in folder
// as the layer starts every program (WinExec) after the ones that must not
// run, and waited for, so that a program started before it has had its
// chance. False when the sentinel never ran.
bool LaunchSentinel(const std::string& folder);

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t count, unsigned seed);

// The entries of a folder of /proc, such as /proc/self/fd or /proc/self/task.
int EntriesIn(const char* folder);

// The bytes in base64 with padding, as one run of characters, written here
// from the alphabet rather than by the code under test.
std::string Base64Text(const std::string& bytes);

// The full path of a program on PATH, or "" when there is none.
std::string FindTool(const std::string& name);

// True when every tool the bootstrap installs must be there
// (ZOLT_REQUIRE_TOOLS=1, as make test sets it): a missing one is then a
// failure rather than a reason to skip.
bool ToolsRequired();

// Declares std::string var holding the path of tool name. When it is
// missing the test skips, or fails when ToolsRequired().
#define ZOLT_TOOL(var, name)                                                              \
    const std::string var = FindTool(name);                                               \
    if (var.empty()) {                                                                    \
        if (ToolsRequired())                                                              \
            FAIL() << (name) << " is not installed (the bootstrap installs it)";           \
        GTEST_SKIP() << (name) << " is not installed";                                    \
    }

struct RunResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    bool timedOut = false;
    std::string out;
    std::string err;
};
// Runs argv[0] with the given arguments and extra environment ("NAME=value";
// "NAME=" alone removes NAME), in folder cwd when it is not empty, with
// standard input from /dev/null. A program still running after
// timeoutSeconds is killed with everything it started, and the test fails.
RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>& env = {},
                     const std::string& cwd = "", int timeoutSeconds = 60);

// waitpid for a child the test forked itself, within seconds: a child that
// still runs then is killed (its status says so) and the test fails.
pid_t WaitForChild(pid_t child, int* status, int seconds = 60);

// Runs body in a child process whose files may grow to limit bytes (a write
// past it fails with EFBIG, with no signal), and gives back the record body
// filled in there; a record of plain values.
template <class RECORD>
RECORD InChildWithFileSizeLimit(rlim_t limit, const std::function<void(RECORD&)>& body)
{
    RECORD r{};
    int report[2];
    if (pipe(report) != 0) {
        ADD_FAILURE() << "no pipe";
        return r;
    }
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit bound{limit, limit};
        setrlimit(RLIMIT_FSIZE, &bound);
        body(r);
        ssize_t ignored = write(report[1], &r, sizeof r);
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    EXPECT_EQ(read(report[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
    close(report[0]);
    WaitForChild(child, nullptr);
    return r;
}

// A child process that is stopped when the object goes, on every path out
// of a test. The child runs in a process group of its own, so that stopping
// it also stops what it started.
class ChildProcess {
public:
    // argv[0] is looked up on PATH; env as for RunProgram. With fd3 >= 0 the
    // child gets that descriptor as its descriptor 3.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 int fd3 = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // The exit status once it ends within milliseconds; -1 while it still
    // runs, -2 when a signal ended it.
    int Wait(int milliseconds);
    // SIGTERM, then SIGKILL; the exit status as Wait gives it.
    int Stop();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

// An X server of this test's own on a free display, stopped when the object
// goes. Display() is "" when it did not start.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& xvfbPath);
    const std::string& Display() const { return display_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// A pipe whose far end a thread of its own fills: the head, total bytes of
// the pattern over and over, then the trailer. Path() names the end to read, for
// a program that opens files by name; nothing touches the disk. A reader
// that stops early ends the writer too.
class PipeSource {
public:
    PipeSource(const std::string& pattern, unsigned long long total, const std::string& trailer = "",
               const std::string& head = "");
    ~PipeSource();
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;
    std::string Path() const;
    // Closes this end: a reader that has its own descriptor reads on.
    void CloseOwnEnd();

private:
    int fds_[2] = {-1, -1};
    void* thread_ = nullptr;
};

// A pipe whose reading end a thread of its own drains, counting the bytes and
// keeping the first and the last few hundred. Path() names the end to write,
// for a program that creates its output by name.
class CountingSink {
public:
    CountingSink();
    ~CountingSink();
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;
    std::string Path() const;
    // The end to write, for a program that writes to a descriptor.
    int WriteEnd() const { return fds_[1]; }
    // Closes this end and waits until every writer has closed its end too;
    // then the counts below are final.
    void Finish();
    unsigned long long Count() const { return count_; }
    const std::string& Head() const { return head_; }
    const std::string& Tail() const { return tail_; }

private:
    int fds_[2] = {-1, -1};
    void* thread_ = nullptr;
    unsigned long long count_ = 0;
    std::string head_, tail_;
};

// Standard output (descriptor 1) goes to fd while the object lives.
class StandardOutputTo {
public:
    explicit StandardOutputTo(int fd);
    ~StandardOutputTo();
    StandardOutputTo(const StandardOutputTo&) = delete;
    StandardOutputTo& operator=(const StandardOutputTo&) = delete;

private:
    int saved_ = -1;
};

// While the object lives, no file of this process grows past bytes: a write
// beyond fails with EFBIG (SIGXFSZ is ignored meanwhile). Only the soft
// limit changes, so the old one comes back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};
