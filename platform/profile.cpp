// Profile files (INI text) with the reading and writing rules of the Windows
// profile functions, the config folder that stands for the Windows directory,
// and the read-only user profile WIN.INI.
//
// A write edits the file's text in place, line by line, so that everything
// it does not change stays byte for byte as it was, and replaces the file in
// one rename so that a crash leaves either the old file or the new one.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

bool CrashBeforeRename = false;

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
    std::string end;   // "\n", "\r\n", or "" for a last line without one
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;  // the section's or the key's name, trimmed
    size_t valueStart = 0;
    size_t valueEnd = 0;
};

std::vector<Line> SplitLines(const std::string& content)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            line.text = content.substr(pos, nl - pos);
            line.end.assign(1, '\n');
            pos = nl + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r" + line.end;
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
        lines.push_back(std::move(line));
    }
    return lines;
}

bool ReadText(const char* path, std::string& content)
{
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    content.clear();
    char chunk[16384];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return n == 0;
        }
        content.append(chunk, static_cast<size_t>(n));
    }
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
    std::string content;
    if (!ReadText(file, content))
        return false;
    std::vector<Line> lines = SplitLines(content);
    long i = FindKey(lines, section, key);
    if (i < 0)
        return false;
    const Line& line = lines[static_cast<size_t>(i)];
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

// The file's text with the key set: the value replaced in place, or a new key
// line after the last key of the section, or a new section at the end.
std::string EditText(const std::string& content, const char* section, const char* key, const char* value)
{
    std::vector<Line> lines = SplitLines(content);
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
    std::string out;
    out.reserve(content.size() + std::strlen(key) + std::strlen(value) + 16);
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
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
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
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok && CrashBeforeRename)
        return false;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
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

void SetProfileWriteFailpoint(bool crashBeforeRename) { CrashBeforeRename = crashBeforeRename; }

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

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
                            LPCSTR file)
{
    std::string value;
    if (!LookUp(file, section, key, value))
        value = defaultValue ? defaultValue : "";
    return CopyOut(value, buffer, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file)
{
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
    if (!section || !key || !*key || !value || !file || !*file)
        return FALSE;
    // A line break would turn one entry into two lines of the file.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return FALSE;
    std::string path = file;
    std::string content;
    mode_t mode = 0600;
    struct stat st;
    if (lstat(file, &st) == 0) {
        // Never through a link: a write replaces the name it is given.
        if (!S_ISREG(st.st_mode))
            return FALSE;
        // A read-only file stays as it is, although the folder would let the
        // rename replace it.
        if ((st.st_mode & 0222) == 0 || access(file, W_OK) != 0)
            return FALSE;
        mode = st.st_mode & 07777;
        if (!ReadText(file, content))
            return FALSE;
    } else if (errno != ENOENT || !MakeFolders(FolderOf(path))) {
        return FALSE;
    }
    std::string edited = EditText(content, section, key, value);
    if (edited == content)
        return TRUE;
    return ReplaceFile(path, edited, mode) ? TRUE : FALSE;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size)
{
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
