// WinExec without a shell: the command line is a program and at most one
// argument, split at the first space, and the program runs detached.
//
// Two forks keep the caller free of zombies: the middle process starts a new
// session, forks the program and exits at once, so the program is reaped by
// whoever adopts it and the caller only waits for the short-lived middle one.
// Everything the children need is prepared before the first fork; after it
// they make system calls only. A pipe closed on exec tells the caller whether
// the program started: it reads end of file, or the errno of the failure,
// which the result then reports.
#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/winapi.h"

extern char** environ;

namespace {

// The result for a started program, above 31 as Windows gives.
constexpr UINT kStarted = 33;

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program file: a name with a slash as it stands, other names looked up
// in PATH the way execvp does. Empty when none is found.
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* env = getenv("PATH");
    std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    for (;;) {
        size_t colon = path.find(':', pos);
        std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        if (colon == std::string::npos)
            return "";
        pos = colon + 1;
    }
}

// Windows' small WinExec error numbers.
UINT ErrorResult(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return 2;
    case EACCES:
    case EPERM:
        return 5;
    case ENOMEM:
    case EAGAIN:
        return 8;
    case ENOEXEC:
        return 11;
    default:
        return 2;
    }
}

[[noreturn]] void ReportAndExit(int pipeOut, int err)
{
    ssize_t ignored = write(pipeOut, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

}  // namespace

UINT WinExec(LPCSTR commandLine, UINT /*showCommand*/)
{
    if (!commandLine || !*commandLine)
        return 2;
    std::string line = commandLine;
    // A line that is itself the path of a file (a decoded program in a folder
    // whose name holds a space) is that program alone; split at its first
    // space it would name another file.
    struct stat whole;
    size_t space = line.find('/') != std::string::npos && stat(line.c_str(), &whole) == 0
                       && S_ISREG(whole.st_mode)
                       ? std::string::npos
                       : line.find(' ');
    std::string name = line.substr(0, space);
    std::vector<std::string> args{name};
    if (space != std::string::npos)
        args.push_back(line.substr(space + 1));
    if (name.empty())
        return 2;
    std::string program = FindProgram(name);
    if (program.empty())
        return 2;

    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return 8;

    pid_t middle = fork();
    if (middle < 0) {
        close(report[0]);
        close(report[1]);
        return 8;
    }
    if (middle == 0) {
        close(report[0]);
        setsid();
        pid_t child = fork();
        if (child < 0)
            ReportAndExit(report[1], errno);
        if (child > 0)
            _exit(0);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, 0) < 0)
            ReportAndExit(report[1], errno);
        if (devNull > 0)
            close(devNull);
        // The program gets the standard streams only, none of the caller's files.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        execve(program.c_str(), argv.data(), environ);
        ReportAndExit(report[1], errno);
    }

    close(report[1]);
    int status;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    do
        n = read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof err)) {
        // A program file that is there but "not found" names an interpreter
        // that is not: the file is no program this system can start.
        struct stat file;
        if (err == ENOENT && stat(program.c_str(), &file) == 0)
            return 11;
        return ErrorResult(err);
    }
    return kStarted;
}
