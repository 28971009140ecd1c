/*
 * Helpers for tests that work on the real system: scratch files, child programs, a virtual X
 * display, pipes served by threads, and guards that change process-wide state and put it back when
 * they go out of scope. A child's strings are laid out by ChildEnvironment and Pointers before
 * ForkProgram forks; RunProgram and ChildProcess add their own wiring of descriptors and their own
 * way of waiting. The two pipe classes share PipeThread and AwaitReady: the owner sets stop and
 * joins the thread before the state is freed. Waiting is mostly done by polling against a steady
 * clock, so that something stuck ends as a test failure.
 */
#include "testutil.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QTimer>
#include <gtest/gtest.h>

#include "platform/winapi.h"

extern char** environ;

// The old working directory is held as an open descriptor, not as a path, so the way back survives
// a rename. An empty folder means staying put. The working directory belongs to the whole process,
// so other threads see the change too.
InFolder::InFolder(const std::string& folder) : saved(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (!folder.empty() && chdir(folder.c_str()) != 0)
        throw std::runtime_error("cannot enter " + folder);
}

InFolder::~InFolder()
{
    if (saved >= 0) {
        [[maybe_unused]] int back = fchdir(saved);
        close(saved);
    }
}

// Built on first use and returned by reference, so that main can assign it; it is empty until
// then.
std::string& TestConfigDir()
{
    static std::string dir;
    return dir;
}

std::string MakeTempDir(const std::string& prefix)
{
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and templ then holds
    // the real name. The folder is open to its owner only.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    return templ;
}

TempDir::TempDir() : path(MakeTempDir()) {}

TempDir::~TempDir()
{
    std::error_code ec;
    // Without the owner's write and search bits remove_all could not empty the folder, so they are
    // put back first, on the top folder alone. The error code keeps both calls from throwing out
    // of a destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

// A file that cannot be opened reads as "", the same as an empty one; use FileExists to tell them
// apart.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what was there. The folder must exist already, and a failure is not reported here.
void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. An error such
    // as a forbidden folder gives a type other than not_found, which is why ec is checked as well.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found
        && !ec;
}

bool AwaitFile(const std::string& path, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The file is looked for before the clock is read, so one that is already there succeeds even
    // with 0 milliseconds. Only its presence is awaited, not that its writer has finished.
    while (!FileExists(path)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The timer fires only while this thread runs a Qt event loop, so it ends waits inside such a
// loop, not blocking system calls. rescue should make that loop return; it may be empty.
Deadline::Deadline(int milliseconds, std::function<void()> rescue)
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    std::shared_ptr<bool> expired = expired_;
    QObject::connect(timer, &QTimer::timeout, [expired, milliseconds, rescue] {
        *expired = true;
        ADD_FAILURE() << "still waiting after " << milliseconds << " ms";
        if (rescue)
            rescue();
    });
    timer->start(milliseconds);
    timer_ = timer;
}

// Deleting the timer also stops it, so a wait that ended in time records no failure later.
Deadline::~Deadline() { delete static_cast<QTimer*>(timer_); }

// Proves that WinExec really ran something: the script creates a file named after itself, such as
// sentinel-1.ran, and that file is awaited. The counter gives each call a new name, so a file left
// by an earlier call cannot pass for this one. Results above 31 are WinExec's successes.
bool LaunchSentinel(const std::string& folder)
{
    static int count = 0;
    const std::string name = folder + "/sentinel-" + std::to_string(++count);
    WriteWholeFile(name, "#!/bin/sh\ntouch \"$0.ran\"\n");
    chmod(name.c_str(), 0755);
    return WinExec(name.c_str(), SW_SHOWNORMAL) > 31 && AwaitFile(name + ".ran");
}

// Names starting with a dot are left out, which drops "." and ".." but hidden files too. -1 means
// that the folder could not be opened, 0 that nothing visible is in it.
int EntriesIn(const char* folder)
{
    int count = 0;
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

std::string RandomBytes(size_t count, unsigned seed)
{
    // The standard fixes the sequence of mt19937, so a seed gives the same bytes on every machine.
    std::mt19937 gen(seed);
    std::string s(count, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The full path of a program on PATH, or "" when there is none.
std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin" the second part runs from 9 to 13, then start becomes 14 and the loop
    // ends. Empty parts are passed over by end > start.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// Only the exact value "1" counts; unset, empty or "true" means no.
bool ToolsRequired()
{
    const char* value = std::getenv("ZOLT_REQUIRE_TOOLS");
    return value && std::strcmp(value, "1") == 0;
}

namespace {

// The environment of a child: ours with the changes ("NAME=value"; "NAME="
// alone removes NAME).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env)
{
    std::vector<std::string> store;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& change : env) {
            auto eq = change.find('=');
            // The '=' is part of the comparison: "PATH=/x" compares five characters, so it
            // replaces PATH but leaves PATHEXT alone. Each change must therefore contain a '='.
            if (entry.compare(0, eq + 1, change, 0, eq + 1) == 0)
                replaced = true;
        }
        if (!replaced)
            store.push_back(entry);
    }
    for (const auto& change : env)
        if (change.back() != '=')
            store.push_back(change);
    return store;
}

// The pointers lead into strings, which must outlive them unchanged. exec needs the null at the
// end to find where the list stops.
std::vector<char*> Pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const auto& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Ends the process group of a child and reaps the child.
int KillAndReap(pid_t pid)
{
    // The negative number addresses the whole group, so programs the child started die too; the
    // second kill reaches the child even if it has no group of its own yet.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Forks args into a process group of its own with /dev/null as standard
// input; wire sets up the rest of the child's files (false: give up) before
// exec runs the program. Everything the child needs is built before the fork:
// the test program has threads, so the child only calls what is safe there.
// -1 when the fork failed.
template <typename Wire>
pid_t ForkProgram(std::vector<char*>& args, std::vector<char*>& envp,
                  int (*exec)(const char*, char* const[], char* const[]), Wire wire)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A test program that is killed takes the program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died before, the
        // child already has another parent, which the number taken before the fork reveals.
        if (getppid() != parent)
            _exit(127);
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null, 0);
        if (!wire())
            _exit(127);
        exec(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the test program, which
        // would otherwise run or be written twice. A program that could not be started thus shows
        // up as status 127.
        _exit(127);
    }
    // Parent and child both set the group, so it exists whichever runs first, before the child's
    // exec and before the parent may signal it.
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

}  // namespace

// Runs a program to its end and collects both output streams. execve does not search PATH, so
// argv[0] must be a path (FindTool gives one), and a relative one is resolved after the change to
// cwd.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, int timeoutSeconds)
{
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    const std::vector<std::string> envStore = ChildEnvironment(env);
    std::vector<char*> args = Pointers(argv), envp = Pointers(envStore);
    const pid_t pid = ForkProgram(args, envp, execve, [&] {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        return cwd.empty() || chdir(cwd.c_str()) == 0;
    });
    // The parent must drop its write ends, or its own copies would keep the pipes open and read
    // would never report the end.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        throw std::runtime_error("fork failed");
    }

    RunResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    // Both pipes are drained together: a child blocked on a full error pipe would never finish its
    // output if only one were read.
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            r.timedOut = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            // A closed writer may show as POLLHUP without POLLIN; the read then returns 0 and
            // retires that pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the other pipe can still be waited for.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);

    int status = 0;
    if (r.timedOut) {
        status = KillAndReap(pid);
        ADD_FAILURE() << argv[0] << " still ran after " << timeoutSeconds
                      << " s and was killed; its output so far:\n" << r.out << r.err;
    } else {
        // The output ends when the program does, or when it hands its
        // streams on: the same deadline holds for its exit.
        for (;;) {
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                r.timedOut = true;
                status = KillAndReap(pid);
                ADD_FAILURE() << argv[0] << " did not exit within " << timeoutSeconds << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // -1 stands for a timeout or death by a signal, which no real exit code (0 to 255) can be
    // mistaken for.
    r.status = !r.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Returns what waitpid returns; status may be null. On a timeout only the child itself is killed,
// not a group, and the last waitpid can block because SIGKILL cannot be ignored.
pid_t WaitForChild(pid_t child, int* status, int seconds)
{
    int ignored = 0;
    int* where = status ? status : &ignored;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        pid_t done = waitpid(child, where, WNOHANG);
        if (done != 0 && !(done < 0 && errno == EINTR))
            return done;
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            ADD_FAILURE() << "the forked child still ran after " << seconds << " s and was killed";
            return waitpid(child, where, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Unlike RunProgram, this looks a bare argv[0] up on PATH and leaves output where the test
// program's goes. A negative fd3 passes no descriptor. If the fork fails, pid_ is negative and
// Wait answers -2.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           int fd3)
{
    const std::vector<std::string> envStore = ChildEnvironment(env);
    std::vector<char*> args = Pointers(argv), envp = Pointers(envStore);
    pid_ = ForkProgram(args, envp, execvpe, [fd3] {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so a
        // descriptor that is already 3 has the flag cleared instead.
        if (fd3 == 3)
            fcntl(3, F_SETFD, 0);
        else if (fd3 >= 0)
            dup2(fd3, 3);
        return true;
    });
}

ChildProcess::~ChildProcess() { Stop(); }

// Gives the exit code, -1 while the program still runs after the given time, or -2 when there is
// no exit code: never started, or ended by a signal. Wait(0) looks exactly once. The result is
// kept, so later calls return it without asking the system again.
int ChildProcess::Wait(int milliseconds)
{
    if (pid_ <= 0)
        return -2;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!reaped_) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            reaped_ = true;
            status_ = done == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            // What it started goes with it.
            kill(-pid_, SIGKILL);
            break;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int ChildProcess::Stop()
{
    // This also keeps odd numbers away from kill: for a pid_ of -1, -pid_ would be process 1, and
    // a reaped number may already belong to another process.
    if (pid_ <= 0 || reaped_)
        return Wait(0);
    // SIGTERM leaves the program three seconds to clean up before SIGKILL ends it. A program that
    // dies of the signal yields -2, one that catches it and exits yields its own code.
    kill(-pid_, SIGTERM);
    if (Wait(3000) == -1) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        Wait(3000);
    }
    return status_;
}

XvfbServer::XvfbServer(const std::string& xvfbPath)
{
    // Xvfb picks a free display and writes its number to descriptor 3.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{xvfbPath, "-displayfd", "3", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, fds[1]);
    // With the only other write end in Xvfb, its early death ends the read below at once instead
    // of after the timeout.
    close(fds[1]);
    std::string number;
    pollfd in = {fds[0], POLLIN, 0};
    char c;
    // The 20 seconds hold for each character, not for the whole number. "99" and a newline become
    // display ":99"; with no digits display_ is left unset.
    while (poll(&in, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        server_->Stop();
    else
        display_ = ":" + number;
}

namespace {

// The result is ignored: a refused request leaves the pipe at its old size, which costs only
// speed.
void GrowPipe(int fd)
{
    // As large as an unprivileged pipe may be: fewer, larger transfers.
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

// Waits until fd is ready for events; false once stop is set and grace
// milliseconds have passed since, so that a peer that keeps its end open
// and idle never holds the test.
bool AwaitReady(int fd, short events, const std::atomic<bool>& stop)
{
    // The zero time means that stop has not been seen yet. The ten seconds start at the first idle
    // poll after stop, so time spent waiting before it does not count.
    std::chrono::steady_clock::time_point giveUp{};
    for (;;) {
        pollfd p = {fd, events, 0};
        // Slices of 100 ms let a change of stop be noticed soon. Errors and hang-ups also count as
        // ready, so the caller's next read or write meets them.
        if (poll(&p, 1, 100) > 0)
            return true;
        if (!stop)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (giveUp == std::chrono::steady_clock::time_point{})
            giveUp = now + std::chrono::seconds(10);
        else if (now > giveUp)
            return false;
    }
}

}  // namespace

// Lives on the heap because the thread reads stop through a reference; it may be deleted only
// after the join.
struct PipeThread {
    std::thread thread;
    std::atomic<bool> stop{false};
};

// The reader gets head, then total bytes of pattern repeated, then trailer, then the end of the
// file. total covers the pattern alone and may cut it: "abc" with 7 gives "abcabca". pattern must
// not be empty.
PipeSource::PipeSource(const std::string& pattern, unsigned long long total, const std::string& trailer,
                       const std::string& head)
{
    // Non-blocking writes let the thread heed stop. Opening Path() on Linux makes a new open file
    // with flags of its own, so a reader that opens it normally still blocks.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe failed");
    GrowPipe(fds_[1]);
    // A reader that is gone makes write fail with EPIPE instead of a signal.
    signal(SIGPIPE, SIG_IGN);
    const int fd = fds_[1];
    auto* state = new PipeThread;
    thread_ = state;
    state->thread = std::thread([fd, pattern, total, trailer, head, state] {
        std::string chunk;
        // Whole patterns up to at least 1 MiB, so that chunks follow each other without a seam: 3
        // bytes repeat 349526 times to 1048578.
        while (chunk.size() < (1u << 20))
            chunk += pattern;
        chunk.resize(chunk.size() - chunk.size() % pattern.size());
        // Carries on after partial writes. False means that the reader is gone or AwaitReady gave
        // up; the rest is then skipped.
        auto put = [&](const char* data, size_t count) {
            while (count > 0) {
                ssize_t n = write(fd, data, count);
                if (n > 0) {
                    data += n;
                    count -= static_cast<size_t>(n);
                } else if (n < 0 && errno == EAGAIN) {
                    if (!AwaitReady(fd, POLLOUT, state->stop))
                        return false;
                } else if (!(n < 0 && errno == EINTR)) {
                    return false;
                }
            }
            return true;
        };
        unsigned long long left = total;
        bool ok = put(head.data(), head.size());
        while (ok && left > 0) {
            size_t part = static_cast<size_t>(std::min<unsigned long long>(left, chunk.size()));
            ok = put(chunk.data(), part);
            left -= part;
        }
        if (ok)
            put(trailer.data(), trailer.size());
        // The thread owns the write end and closes it on every path, which is how the reader sees
        // the end.
        close(fd);
    });
}

PipeSource::~PipeSource()
{
    // Closing the read end first makes a blocked writer fail with EPIPE, so the join need not wait
    // out the grace time unless another reader holds the pipe.
    CloseOwnEnd();
    auto* state = static_cast<PipeThread*>(thread_);
    state->stop = true;
    state->thread.join();
    delete state;
}

// The path is valid only inside this process and until CloseOwnEnd sets the descriptor to -1.
std::string PipeSource::Path() const { return "/proc/self/fd/" + std::to_string(fds_[0]); }

// Once the reader has opened Path(), dropping this end lets the writer notice when that reader
// goes away. Further calls do nothing.
void PipeSource::CloseOwnEnd()
{
    if (fds_[0] >= 0)
        close(fds_[0]);
    fds_[0] = -1;
}

// The thread counts what arrives but keeps only the first and last 512 bytes, so output of any
// size fits in memory. It fills the members without a lock: read them only after Finish.
CountingSink::CountingSink()
{
    if (pipe2(fds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    GrowPipe(fds_[0]);
    // Only the read end stops blocking; the write end stays an ordinary blocking one for the code
    // under test.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    const int fd = fds_[0];
    auto* state = new PipeThread;
    thread_ = state;
    state->thread = std::thread([this, fd, state] {
        constexpr size_t keep = 512;
        std::vector<char> buffer(1 << 20);
        for (;;) {
            ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN) {
                if (AwaitReady(fd, POLLIN, state->stop))
                    continue;
                ADD_FAILURE() << "the writer of the sink never closed it";
                break;
            }
            if (n <= 0)
                break;
            count_ += static_cast<unsigned long long>(n);
            // The head takes just what it lacks: with 500 bytes kept, a read of 100 adds 12. The
            // tail takes everything and is then cut from the front.
            if (head_.size() < keep)
                head_.append(buffer.data(), std::min(keep - head_.size(), static_cast<size_t>(n)));
            tail_.append(buffer.data(), static_cast<size_t>(n));
            if (tail_.size() > keep)
                tail_.erase(0, tail_.size() - keep);
        }
        close(fd);
    });
}

// The own write end must go first, or the thread would never see the end of the data. Other
// writers then have the grace time of AwaitReady to close theirs. After the join the totals are
// final, and a second call does nothing.
void CountingSink::Finish()
{
    if (fds_[1] >= 0)
        close(fds_[1]);
    fds_[1] = -1;
    if (auto* state = static_cast<PipeThread*>(thread_)) {
        state->stop = true;
        state->thread.join();
        delete state;
        thread_ = nullptr;
    }
}

CountingSink::~CountingSink() { Finish(); }

std::string CountingSink::Path() const { return "/proc/self/fd/" + std::to_string(fds_[1]); }

StandardOutputTo::StandardOutputTo(int fd)
{
    // Text still buffered belongs to the old output, so it is flushed before the switch; the
    // destructor flushes again so that later text reaches fd before the old output returns.
    fflush(stdout);
    saved_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(fd, STDOUT_FILENO);
}

StandardOutputTo::~StandardOutputTo()
{
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
}

// Passing the limit normally kills the process with SIGXFSZ; with the signal ignored, write fails
// with EFBIG instead. Only the soft limit is lowered, so it can be raised again without
// privileges. It holds for the whole process and for children started meanwhile.
FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    // The limit goes back before the handler, so no write can meet the low limit with the signal
    // active again.
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, savedHandler_);
}

std::string Base64Text(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned v = 0;
        for (size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
        // n bytes give n + 1 characters, the rest is '='. "M" is 77, so v is 0x4D0000, whose first
        // two groups of six bits are 19 and 16: "TQ==".
        for (size_t k = 0; k < 4; ++k)
            text += k <= n ? alphabet[v >> (18 - 6 * k) & 63] : '=';
    }
    return text;
}
