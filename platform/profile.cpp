// Profile files (INI text) with the reading and writing rules of the Windows
// profile functions, the config folder that stands for the Windows directory,
// and the read-only user profile WIN.INI.
//
// A profile is taken only from a regular file of at most 1 MiB: a FIFO, a
// device or a folder under the name, or a larger file, counts as no file, and
// GetProfileError says why. The file is opened without blocking, so a FIFO
// with no writer cannot hang the program. Its text is read once and kept,
// with the places of its sections and keys, for the calls that follow; each
// call checks the file's identity, size and times again, so a write or a
// change of the file is seen.
// A file changed within the last two seconds is read again at every call,
// since a second change in the same clock tick would leave its times alone.
//
// CR, LF and CRLF each end a line; a UTF-8 byte order mark at the start is
// skipped by the reader and kept by the writer. A write edits the file's text
// in place, line by line, so that everything it does not change stays byte
// for byte as it was, and replaces the file in one rename so that a crash
// leaves either the old file or the new one. A settings file that is a link
// is written at the link's target, so it stays a link.
#include <cerrno>
#include <cstdint>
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

// Per thread, like the system's errno.
thread_local std::string LastError;

// Desktop programs run these rather than open them; the launcher asks before
// it hands a file with one of these extensions on. It tests substrings (SH is
// in BASH) and reads 79 characters, which the list keeps within.
const char kProgramExtensions[] = "DESKTOP APPIMAGE BASH ZSH CSH KSH PL PY RB RUN BIN EXE COM BAT CMD PIF MSI JAR";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A section header or a key line of a profile, as places in its text (which
// is at most 1 MiB long).
struct Entry {
    enum Kind : uint32_t { Section, Key } kind;
    uint32_t lineEnd;               // after the line's end
    uint32_t nameStart, nameEnd;    // the name, blanks trimmed
    uint32_t valueStart, valueEnd;  // a key's value, blanks trimmed
    uint32_t textEnd;               // where the line's end begins
};

// A profile's text and its entries; lines that are neither (comments, blank
// lines, anything else) are kept only in the text. CR, LF and CRLF each end a
// line.
struct Profile {
    std::string text;
    std::vector<Entry> entries;
    std::string eol = "\n";       // the first line end of the text, for new lines
    size_t lastStart = 0;         // the last line, if the text has one
    size_t lastTextEnd = 0;
    bool hasLines = false;
};

bool SameName(const Profile& profile, const Entry& entry, const char* name)
{
    size_t n = std::strlen(name);
    if (entry.nameEnd - entry.nameStart != n)
        return false;
    const char* own = profile.text.data() + entry.nameStart;
    for (size_t i = 0; i < n; ++i)
        if (Lower(own[i]) != Lower(name[i]))
            return false;
    return true;
}

bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    return *a == *b;
}

void TrimRange(const std::string& s, uint32_t& from, uint32_t& to)
{
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
}

uint32_t Place(size_t offset) { return static_cast<uint32_t>(offset); }

// The first c in [from, to), or to.
size_t FindIn(const std::string& s, char c, size_t from, size_t to)
{
    const void* at = std::memchr(s.data() + from, c, to - from);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - s.data()) : to;
}

Profile ParseProfile(std::string content)
{
    Profile profile;
    profile.text = std::move(content);
    const std::string& s = profile.text;
    size_t pos = s.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
    bool sawEnd = false;
    while (pos < s.size()) {
        size_t textEnd = s.find_first_of("\r\n", pos);
        size_t lineEnd;
        if (textEnd == std::string::npos) {
            textEnd = lineEnd = s.size();
        } else {
            lineEnd = textEnd + (s.compare(textEnd, 2, "\r\n") == 0 ? 2 : 1);
            if (!sawEnd) {
                profile.eol = s.substr(textEnd, lineEnd - textEnd);
                sawEnd = true;
            }
        }
        profile.hasLines = true;
        profile.lastStart = pos;
        profile.lastTextEnd = textEnd;
        size_t first = pos;
        while (first < textEnd && IsBlank(s[first]))
            ++first;
        if (first < textEnd && s[first] == '[') {
            size_t close = FindIn(s, ']', first + 1, textEnd);
            Entry entry{Entry::Section, Place(lineEnd), Place(first + 1), Place(close), 0, 0, Place(textEnd)};
            TrimRange(s, entry.nameStart, entry.nameEnd);
            profile.entries.push_back(entry);
        } else if (first < textEnd && s[first] != ';') {
            size_t eq = FindIn(s, '=', first, textEnd);
            if (eq < textEnd) {
                Entry entry{Entry::Key, Place(lineEnd), Place(first), Place(eq),
                            Place(eq + 1), Place(textEnd), Place(textEnd)};
                TrimRange(s, entry.nameStart, entry.nameEnd);
                TrimRange(s, entry.valueStart, entry.valueEnd);
                profile.entries.push_back(entry);
            }
        }
        pos = lineEnd;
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
    bound.tv_sec += static_cast<time_t>(zplat::ProfileClockOffset()) - kSettledSeconds;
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

// The profile in the file: Read with its entries; Absent when there is no file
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
            zplat::CountProfileTextRead();
            if (!ReadAll(fd, content)) {
                LastError = SystemReason(errno);
            } else if (content.size() > kLargestProfile) {
                LastError = kTooLarge;  // it grew while being read
            } else {
                profile = std::make_shared<const Profile>(ParseProfile(std::move(content)));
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

// The index of the key's entry, or -1. Keys before the first section belong
// to none.
long FindKey(const Profile& profile, const char* section, const char* key)
{
    bool inSection = false;
    for (size_t i = 0; i < profile.entries.size(); ++i) {
        const Entry& entry = profile.entries[i];
        if (entry.kind == Entry::Section)
            inSection = SameName(profile, entry, section);
        else if (inSection && SameName(profile, entry, key))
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
    long i = FindKey(*profile, section, key);
    if (i < 0)
        return false;
    const Entry& entry = profile->entries[static_cast<size_t>(i)];
    value = profile->text.substr(entry.valueStart, entry.valueEnd - entry.valueStart);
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
// New lines end as the text's first line does; every other byte stays.
std::string EditText(const Profile& profile, const char* section, const char* key, const char* value)
{
    const std::string& text = profile.text;
    const std::string& eol = profile.eol;
    const std::string line = std::string(key) + "=" + value;
    long found = FindKey(profile, section, key);
    if (found >= 0) {
        const Entry& entry = profile.entries[static_cast<size_t>(found)];
        return text.substr(0, entry.valueStart) + value + text.substr(entry.textEnd);
    }
    const Entry* after = nullptr;  // the header or the section's last key
    for (const Entry& entry : profile.entries) {
        if (entry.kind == Entry::Section) {
            if (after)
                break;
            if (SameName(profile, entry, section))
                after = &entry;
        } else if (after) {
            after = &entry;
        }
    }
    if (after) {
        // A last line without an end gets one, so the key has a line of its own.
        std::string added = (after->lineEnd == after->textEnd ? eol : "") + line + eol;
        return text.substr(0, after->lineEnd) + added + text.substr(after->lineEnd);
    }
    std::string out = text;
    if (profile.hasLines) {
        if (profile.lastTextEnd == text.size())
            out += eol;
        uint32_t from = Place(profile.lastStart), to = Place(profile.lastTextEnd);
        TrimRange(text, from, to);
        if (from < to)
            out += eol;
    }
    out.append(1, '[').append(section).append(1, ']').append(eol);
    return out + line + eol;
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
    if (ok && zplat::ProfileWriteStopsBeforeRename())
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
    // A relative value is not a folder the XDG rules accept: it is ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/zolterra";
    const char* home = std::getenv("HOME");
    std::string homeDir = home ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()))
            homeDir = pw->pw_dir ? pw->pw_dir : "";
    }
    return homeDir + "/.config/zolterra";
}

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
    std::shared_ptr<const Profile> profile;
    if (exists && ReadProfile(target.c_str(), profile) == ReadResult::Refused)
        return FALSE;
    if (!exists && !MakeFolders(FolderOf(target)))
        return FALSE;
    if (!profile)
        profile = std::make_shared<const Profile>();
    std::string edited = EditText(*profile, section, key, value);
    if (edited == profile->text)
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
