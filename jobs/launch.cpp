// Opening a decoded file with the program the profile associates with its
// extension, or running it, once the user agrees, when it is a program.
#include "jobs/launch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/winapi.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void UpperCase(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

}  // namespace

const char* LaunchFailure(UINT result)
{
    switch (result) {
    case 2:
        return "not found";
    case 5:
        return "permission denied";
    case 8:
        return "out of memory";
    case 11:
        return "not a program this system can start";
    default:
        return "could not be started";
    }
}

namespace {

// Sets the owner's execute bit on the decoded file itself: a link put in its
// place is not followed. False, with errno, when that cannot be done.
bool MakeExecutable(const std::string& path)
{
    int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat info;
    bool done = fstat(file, &info) == 0 && fchmod(file, (info.st_mode & 07777) | S_IXUSR) == 0;
    int err = errno;
    close(file);
    errno = err;
    return done;
}

}  // namespace

void LaunchDecodedFile(HOST& host, const char* outputPath, const char* extension)
{
    std::string bare = extension;
    char programs[80];
    GetProfileString("Windows", "Programs", "", programs, sizeof programs);
    std::string programList = programs;
    UpperCase(programList);
    UpperCase(bare);

    std::string path = outputPath;
    // A substring test, as the profile's list has always been read: an empty
    // extension is found in any list.
    if (programList.find(bare) != std::string::npos) {
        if (!host.Ask({Question::RunProgram, path}))
            return;
        // The user has just agreed to run this one file.
        if (!MakeExecutable(path)) {
            const int error = errno;
            Say(host, "ERROR: could not run %s: %s", path.c_str(), std::strerror(error));
            host.Report({FailureKind::Other, path, error, {}});
            return;
        }
        // A bare name would be looked up among the installed programs.
        if (path.find('/') == std::string::npos)
            path = "./" + path;
        UINT result = WinExec(path.c_str(), SW_SHOWNORMAL);
        if (result < 32) {
            Say(host, "ERROR: could not run %s: %s", outputPath, LaunchFailure(result));
            host.Report({FailureKind::Other, outputPath, 0, LaunchFailure(result)});
        }
        return;
    }

    char entry[80];
    GetProfileString("Extensions", bare.c_str(), "", entry, sizeof entry);
    const char* start = entry;
    while (IsBlank(*start))
        ++start;
    const char* end = start;
    while (*end && !IsBlank(*end))
        ++end;
    if (end == start)
        return;

    // The path is the program's one argument; one that begins with '-' must
    // not be taken for an option.
    if (path[0] == '-')
        path = "./" + path;
    std::string program(start, end);
    UINT result = WinExec((program + " " + path).c_str(), SW_SHOWNORMAL);
    if (result < 32) {
        const std::string reason =
            std::string("could not open ") + outputPath + " with " + program + ": " + LaunchFailure(result);
        Say(host, "ERROR: %s", reason.c_str());
        host.Report({FailureKind::Other, outputPath, 0, reason});
    }
}
