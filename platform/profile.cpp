// Profile files (INI text) with the reading and writing rules of the Windows
// profile functions, the config folder that stands for the Windows directory,
// and the read-only user profile WIN.INI.
//
// A profile is taken only from a regular file of at most 1 MiB: a FIFO, a
// device or a folder under the name, or a larger file, counts as no file, and
// GetProfileError says why. The file is opened without blocking, so a FIFO
// with no writer cannot hang the program. Its text is read once and kept,
// split into lines, for the calls that follow; each call checks the file's
// identity, size and times again, so a write or a change of the file is seen.
// A file changed within the last two seconds is read again at every call,
// since a second change in the same clock tick would leave its times alone.
//
// CR, LF and CRLF each end a line; a UTF-8 byte order mark at the start is
// skipped by the reader and kept by the writer. A write edits the file's text
// in place, line by line, so that everything it does not change stays byte
// for byte as it was, and replaces the file in one rename so that a crash
// leaves either the old file or the new one. A settings file that is a link
// is written at the link's target, so it stays a link.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

constexpr size_t kLargestProfile = 1024 * 1024;
// A file whose last change is this recent may change again within the same
// tick of the file system's clock (two seconds on FAT) without showing it.
constexpr time_t kSettledSeconds = 2;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kNotRegular[] = "not a regular file";
constexpr char kTooLarge[] = "larger than 1 MiB";

bool CrashBeforeRename = false;
time_t ClockOffset = 0;
std::atomic<long> TextReads{0};

// Per thread, like the system's errno.
thread_local std::string LastError;

// Desktop programs run these rather than open them; the launcher asks before
// it hands a file with one of these extensions on. It tests substrings (SH is
// in BASH) and reads 79 characters, which the list keeps within.
const char kProgramExtensions[] = "DESKTOP APPIMAGE BASH ZSH CSH KSH PL PY RB RUN BIN EXE COM BAT CMD PIF MSI JAR";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(const std::string& s, size_t from)
{
    while (from < s.size() && IsBlank(s[from]))
        ++from;
    return from;
}

std::string Trim(const std::string& s, size_t from, size_t to)
{
    from = SkipBlanks(s, from);
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n", "\r", or "" for a last line without one
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;  // the section's or the key's name, trimmed
    size_t valueStart = 0;
    size_t valueEnd = 0;
};

// A profile's text: the byte order mark it starts with, if any, and its lines.
struct Profile {
    std::string mark;
    std::vector<Line> lines;
};

Profile SplitLines(const std::string& content)
{
    Profile profile;
    size_t pos = 0;
    if (content.compare(0, 3, kByteOrderMark) == 0) {
        profile.mark = kByteOrderMark;
        pos = 3;
    }
    while (pos < content.size()) {
        size_t brk = content.find_first_of("\r\n", pos);
        Line line;
        if (brk == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            line.text = content.substr(pos, brk - pos);
            size_t endLength = content.compare(brk, 2, "\r\n") == 0 ? 2 : 1;
            line.end = content.substr(brk, endLength);
            pos = brk + endLength;
        }
        size_t first = SkipBlanks(line.text, 0);
        if (first < line.text.size() && line.text[first] == '[') {
            size_t close = line.text.find(']', first + 1);
            line.kind = Line::Section;
            line.name = Trim(line.text, first + 1, close == std::string::npos ? line.text.size() : close);
        } else if (first < line.text.size() && line.text[first] != ';') {
            size_t eq = line.text.find('=', first);
            if (eq != std::string::npos) {
                line.kind = Line::Key;
                line.name = Trim(line.text, first, eq);
                line.valueStart = SkipBlanks(line.text, eq + 1);
                line.valueEnd = line.text.size();
                while (line.valueEnd > line.valueStart && IsBlank(line.text[line.valueEnd - 1]))
                    --line.valueEnd;
            }
        }
        profile.lines.push_back(std::move(line));
    }
    return profile;
}

std::string SystemReason(int error)
{
    return std::strerror(error);
}

// What identifies one state of a file: a change of it changes one of these.
struct FileState {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    bool operator==(const FileState& o) const
    {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileState StateOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CachedProfile {
    FileState state;
    std::shared_ptr<const Profile> profile;
};

std::mutex CacheLock;
std::map<std::string, CachedProfile> Cache;
// Only a few profiles are read in a run; a bound keeps a long test run small.
constexpr size_t kCachedProfiles = 8;

void ForgetCached(const std::string& path)
{
    std::lock_guard<std::mutex> guard(CacheLock);
    Cache.erase(path);
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Settled(const FileState& state)
{
    timespec bound;
    clock_gettime(CLOCK_REALTIME, &bound);
    bound.tv_sec += ClockOffset - kSettledSeconds;
    return Before(state.modified, bound) && Before(state.changed, bound);
}

enum class ReadResult { Read, Absent, Refused };

bool ReadAll(int fd, std::string& content)
{
    content.clear();
    char chunk[16384];
    while (content.size() <= kLargestProfile) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        content.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// The profile in the file: Read with its lines; Absent when there is no file
// of that name; Refused, with LastError set, when there is one that cannot be
// taken.
ReadResult ReadProfile(const char* path, std::shared_ptr<const Profile>& profile)
{
    // Opening a device may act on it (a tape rewinds at the close): what is
    // plainly no regular file is not opened at all.
    struct stat named;
    if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
        LastError = kNotRegular;
        return ReadResult::Refused;
    }
    int fd;
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Absent;
        LastError = SystemReason(errno);
        return ReadResult::Refused;
    }
    struct stat st;
    ReadResult result = ReadResult::Refused;
    if (fstat(fd, &st) != 0) {
        LastError = SystemReason(errno);
    } else if (!S_ISREG(st.st_mode)) {
        LastError = kNotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > kLargestProfile) {
        LastError = kTooLarge;
    } else {
        FileState state = StateOf(st);
        {
            std::lock_guard<std::mutex> guard(CacheLock);
            auto cached = Cache.find(path);
            if (cached != Cache.end() && cached->second.state == state)
                profile = cached->second.profile;
        }
        if (profile) {
            result = ReadResult::Read;
        } else {
            // Reads of a regular file block as they should.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            std::string content;
            ++TextReads;
            if (!ReadAll(fd, content)) {
                LastError = SystemReason(errno);
            } else if (content.size() > kLargestProfile) {
                LastError = kTooLarge;  // it grew while being read
            } else {
                profile = std::make_shared<const Profile>(SplitLines(content));
                result = ReadResult::Read;
                std::lock_guard<std::mutex> guard(CacheLock);
                if (Settled(state)) {
                    if (Cache.size() >= kCachedProfiles)
                        Cache.clear();
                    Cache[path] = {state, profile};
                } else {
                    Cache.erase(path);
                }
            }
        }
    }
    close(fd);
    return result;
}

// The index of the key's line, or -1. Keys before the first section belong
// to none.
long FindKey(const std::vector<Line>& lines, const char* section, const char* key)
{
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Section)
            inSection = SameName(lines[i].name, section);
        else if (inSection && lines[i].kind == Line::Key && SameName(lines[i].name, key))
            return static_cast<long>(i);
    }
    return -1;
}

bool LookUp(const char* file, const char* section, const char* key, std::string& value)
{
    if (!file || !section || !key)
        return false;
    std::shared_ptr<const Profile> profile;
    if (ReadProfile(file, profile) != ReadResult::Read)
        return false;
    long i = FindKey(profile->lines, section, key);
    if (i < 0)
        return false;
    const Line& line = profile->lines[static_cast<size_t>(i)];
    value = line.text.substr(line.valueStart, line.valueEnd - line.valueStart);
    return true;
}

int CopyOut(const std::string& value, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    size_t n = value.size() < static_cast<size_t>(size - 1) ? value.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

// The profile's text with the key set: the value replaced in place, or a new
// key line after the last key of the section, or a new section at the end.
// New lines end as the file's first line does.
std::string EditText(Profile profile, const char* section, const char* key, const char* value)
{
    std::vector<Line>& lines = profile.lines;
    std::string eol = "\n";
    for (const Line& line : lines) {
        if (!line.end.empty()) {
            eol = line.end;
            break;
        }
    }
    long found = FindKey(lines, section, key);
    if (found >= 0) {
        Line& line = lines[static_cast<size_t>(found)];
        line.text = line.text.substr(0, line.valueStart) + value;
    } else {
        long header = -1, lastKey = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Section) {
                if (header >= 0)
                    break;
                if (SameName(lines[i].name, section))
                    header = lastKey = static_cast<long>(i);
            } else if (header >= 0 && lines[i].kind == Line::Key) {
                lastKey = static_cast<long>(i);
            }
        }
        Line added;
        added.text = std::string(key) + "=" + value;
        added.end = eol;
        if (header >= 0) {
            size_t at = static_cast<size_t>(lastKey) + 1;
            if (lines[at - 1].end.empty())
                lines[at - 1].end = eol;
            lines.insert(lines.begin() + static_cast<long>(at), added);
        } else {
            if (!lines.empty()) {
                if (lines.back().end.empty())
                    lines.back().end = eol;
                if (!Trim(lines.back().text, 0, lines.back().text.size()).empty()) {
                    Line blank;
                    blank.end = eol;
                    lines.push_back(blank);
                }
            }
            Line head;
            head.text.append(1, '[').append(section).append(1, ']');
            head.end = eol;
            lines.push_back(head);
            lines.push_back(added);
        }
    }
    std::string out = profile.mark;
    for (const Line& line : lines)
        out += line.text + line.end;
    return out;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Creates the folder and any missing folders above it, each private to the user.
bool MakeFolders(const std::string& folder)
{
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/')
            continue;
        std::string part = folder.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            LastError = SystemReason(errno);
            return false;
        }
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        LastError = SystemReason(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        LastError = SystemReason(ENOTDIR);
        return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes a complete temporary file beside the old one and renames it over it.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode)
{
    std::string folder = FolderOf(path);
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        LastError = SystemReason(errno);
        return false;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    if (!ok)
        LastError = SystemReason(errno);
    if (close(fd) != 0 && ok) {
        LastError = SystemReason(errno);
        ok = false;
    }
    if (ok && CrashBeforeRename)
        return false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        LastError = SystemReason(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// The name a write replaces: the file itself, or the file a link at its name
// leads to. Empty, with LastError set, when that is not a regular file or
// cannot be reached; `exists` tells whether there is a file to edit.
std::string WriteTarget(const char* file, bool& exists, mode_t& mode)
{
    exists = false;
    struct stat st;
    if (lstat(file, &st) != 0) {
        if (errno == ENOENT)
            return file;
        LastError = SystemReason(errno);
        return "";
    }
    std::string target = file;
    if (S_ISLNK(st.st_mode)) {
        char* resolved = realpath(file, nullptr);
        if (!resolved) {
            LastError = errno == ENOENT ? "a link to no file" : SystemReason(errno);
            return "";
        }
        target = resolved;
        std::free(resolved);
        if (stat(target.c_str(), &st) != 0) {
            LastError = SystemReason(errno);
            return "";
        }
    }
    if (!S_ISREG(st.st_mode)) {
        LastError = kNotRegular;
        return "";
    }
    // A read-only file stays as it is, although the folder would let the
    // rename replace it.
    if ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
        LastError = "the file is read-only";
        return "";
    }
    exists = true;
    mode = st.st_mode & 07777;
    return target;
}

}  // namespace

namespace zplat {

std::string ConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config)
        return std::string(config) + "/zolterra";
    const char* home = std::getenv("HOME");
    std::string homeDir = home ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()))
            homeDir = pw->pw_dir ? pw->pw_dir : "";
    }
    return homeDir + "/.config/zolterra";
}

void SetProfileWriteFailpoint(bool crashBeforeRename) { CrashBeforeRename = crashBeforeRename; }

long ProfileTextReads() { return TextReads; }

void SetProfileClockOffset(long seconds) { ClockOffset = static_cast<time_t>(seconds); }

}  // namespace zplat

UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    std::string folder = zplat::ConfigFolder();
    if (buffer && size > 0) {
        size_t n = folder.copy(buffer, size - 1);
        buffer[n] = '\0';
    }
    return static_cast<UINT>(folder.size());
}

LPCSTR GetProfileError()
{
    return LastError.c_str();
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
                            LPCSTR file)
{
    LastError.clear();
    std::string value;
    if (!LookUp(file, section, key, value))
        value = defaultValue ? defaultValue : "";
    return CopyOut(value, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file)
{
    LastError.clear();
    std::string value;
    if (!LookUp(file, section, key, value))
        return static_cast<UINT>(defaultValue);
    // An optional sign and the leading digits; anything else ends the number.
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    UINT result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10 + static_cast<UINT>(value[i] - '0');
    return negative ? 0u - result : result;
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    LastError.clear();
    if (!section || !key || !*key || !value || !file || !*file) {
        LastError = SystemReason(EINVAL);
        return FALSE;
    }
    // A line break would turn one entry into two lines of the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        LastError = "a line break in the section, key or value";
        return FALSE;
    }
    bool exists;
    mode_t mode = 0600;
    std::string target = WriteTarget(file, exists, mode);
    if (target.empty())
        return FALSE;
    Profile profile;
    if (exists) {
        std::shared_ptr<const Profile> read;
        ReadResult result = ReadProfile(target.c_str(), read);
        if (result == ReadResult::Refused)
            return FALSE;
        if (read)
            profile = *read;
    }
    if (!exists && !MakeFolders(FolderOf(target)))
        return FALSE;
    std::string content = profile.mark;
    for (const Line& line : profile.lines)
        content += line.text + line.end;
    std::string edited = EditText(std::move(profile), section, key, value);
    if (edited == content)
        return TRUE;
    // What the reader would refuse is not written: the file would be lost.
    if (edited.size() > kLargestProfile) {
        LastError = kTooLarge;
        return FALSE;
    }
    ForgetCached(file);
    ForgetCached(target);
    return ReplaceFile(target, edited, mode) ? TRUE : FALSE;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size)
{
    LastError.clear();
    std::string path = zplat::ConfigFolder() + "/WIN.INI";
    std::string value;
    if (!LookUp(path.c_str(), section, key, value)) {
        // Without an entry of its own the desktop answers: a file opens with
        // the program it associates with the extension, and the files that the
        // desktop would run count as programs.
        if (section && key && *key && SameName("Extensions", section))
            value = std::string("xdg-open ^.") + key;
        else if (section && key && SameName("Windows", section) && SameName("Programs", key))
            value = kProgramExtensions;
        else
            value = defaultValue ? defaultValue : "";
    }
    return CopyOut(value, buffer, size);
}
