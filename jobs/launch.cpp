// Opening a decoded file with the program the profile associates with its
// extension, or running it, once the user agrees, when it is a program.
#include "jobs/launch.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "jobs/mimedb.h"
#include "log/messages.h"
#include "platform/winapi.h"

namespace {

// The types of files a desktop would run or install rather than show.
const char* const ProgramTypes[] = {
    "application/x-executable",     "application/x-sharedlib",     "application/x-shellscript",
    "application/x-desktop",        "application/x-java-jnlp-file", "application/vnd.flatpak.ref",
    "application/vnd.flatpak",      "application/x-shar",           "application/javascript",
    "application/x-php",            "application/x-msdownload",     "application/x-ms-dos-executable",
    "application/vnd.debian.binary-package", "application/x-rpm",
};

// The most of a file its start is read for.
constexpr size_t MaxLookedAt = 64 * 1024;

// The first bytes of the file itself (a link in its place is not followed).
std::string StartOf(const std::string& path, size_t count)
{
    std::string bytes;
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return bytes;
    bytes.resize(count);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = read(file, bytes.data() + got, count - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(file);
    bytes.resize(got);
    return bytes;
}

// Text as far as it was read: no NUL, and no control byte but the blanks.
bool LooksLikeText(const std::string& bytes)
{
    for (unsigned char c : bytes)
        if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return false;
    return true;
}

bool HasDesktopEntry(const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "[Desktop Entry]")
            return true;
        at = end + 1;
    }
    return false;
}

bool IsBlankOrComma(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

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
        return LoadFormat("not found");
    case 5:
        return LoadFormat("permission denied");
    case 8:
        return LoadFormat("out of memory");
    case 11:
        return LoadFormat("not a program this system can start");
    default:
        return LoadFormat("could not be started");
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

bool IsProgramFile(const std::string& path, const std::string& extension)
{
    std::string bare = extension;
    UpperCase(bare);
    char programs[256];
    GetProfileString("Windows", "Programs", "", programs, sizeof programs);
    std::string list = programs;
    UpperCase(list);
    // Whole extensions of the profile's list: "MD" is not in "CMD".
    for (size_t at = 0; at < list.size();) {
        while (at < list.size() && IsBlankOrComma(list[at]))
            ++at;
        size_t end = at;
        while (end < list.size() && !IsBlankOrComma(list[end]))
            ++end;
        if (end > at && !bare.empty() && list.compare(at, end - at, bare) == 0)
            return true;
        at = end;
    }

    const MIMEDATABASE database = MIMEDATABASE::Load();
    const std::string bytes = StartOf(path, std::min(std::max<size_t>(4096, database.MagicReach()), MaxLookedAt));
    if (bytes.compare(0, 4, "\x7f" "ELF") == 0 || bytes.compare(0, 2, "#!") == 0 || HasDesktopEntry(bytes))
        return true;
    std::vector<std::string> types = database.TypesOfName(path);
    const std::string byContent = database.TypeOfContent(bytes);
    if (!byContent.empty())
        types.push_back(byContent);
    for (const std::string& type : types)
        for (const char* program : ProgramTypes)
            if (database.IsA(type, program))
                return true;
    // A file that cannot be classified may be anything, so it is asked about.
    return types.empty() && !LooksLikeText(bytes);
}

void LaunchDecodedFile(HOST& host, const char* outputPath, const char* extension)
{
    std::string bare = extension;
    UpperCase(bare);
    std::string path = outputPath;
    if (IsProgramFile(path, extension)) {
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
        const std::string reason = Words("could not open %s with %s: %s", outputPath, program.c_str(), LaunchFailure(result));
        Say(host, "ERROR: %s", reason.c_str());
        host.Report({FailureKind::Other, outputPath, 0, reason});
    }
}
