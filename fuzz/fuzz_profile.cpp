// libFuzzer target: the profile functions on any file content. The input is
// "SECTION\0KEY\0VALUE\0" followed by the file's bytes (an input with fewer
// NULs is all content, and a key of the program's own is set). After the
// key is written, it reads as the value written, every other key that the
// file may hold reads as it did before (as text and as a number), and
// writing the same again changes no byte. Names are made into ones a profile can hold (no line break, no
// ']' in a section, no '=' in a key, no blanks at the ends, a key that does
// not start as a section or a comment does); values have no line break and
// no blanks at the ends, which a read would trim.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/winapi.h"

namespace fs = std::filesystem;

namespace {

// Only so many names of the file are tried, to keep each run quick.
constexpr size_t kNamesTried = 12;

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "fuzz_profile: %s\n", what.c_str());
    abort();
}

std::string Root;

void RemoveRoot()
{
    std::error_code ec;
    fs::remove_all(Root, ec);
}

const std::string& ProfilePath()
{
    static const std::string path = [] {
        char name[] = "/tmp/zolt-fuzz-profile-XXXXXX";
        if (!mkdtemp(name))
            Fail("no temporary folder");
        Root = name;
        atexit(RemoveRoot);
        // Never the user's own settings or profile.
        setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
        return Root + "/P.INI";
    }();
    return path;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(std::string s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    size_t first = 0;
    while (first < s.size() && IsBlank(s[first]))
        ++first;
    return s.substr(first);
}

std::string Without(std::string s, const char* bytes)
{
    std::string out;
    for (char c : s)
        if (!std::strchr(bytes, c))
            out += c;
    return out;
}

std::string SectionName(const std::string& raw)
{
    std::string s = Trimmed(Without(raw, "\r\n]"));
    return s.empty() ? "S" : s;
}

std::string KeyName(const std::string& raw)
{
    std::string k = Trimmed(Without(raw, "\r\n="));
    if (k.empty() || k[0] == '[' || k[0] == ';')
        k = "k" + k;
    return k;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Names the file may hold: whatever follows a '[' on a line, up to a ']',
// and whatever stands before a '=' on a line. More than the file holds does
// no harm; each is asked of the profile functions, before and after.
void NamesInFile(const std::string& content, std::vector<std::string>& sections,
                 std::vector<std::string>& keys)
{
    std::set<std::string> seenSections, seenKeys;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        if (line.find('\0') != std::string::npos)
            continue;
        size_t open = line.find('[');
        if (open != std::string::npos && sections.size() < kNamesTried) {
            std::string name = Trimmed(line.substr(open + 1, line.find(']', open + 1) - open - 1));
            if (seenSections.insert(name).second)
                sections.push_back(name);
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos && keys.size() < kNamesTried) {
            std::string name = Trimmed(line.substr(0, eq));
            if (!name.empty() && seenKeys.insert(name).second)
                keys.push_back(name);
        }
    }
}

// The key's text and, after a NUL, its integer reading.
std::string Read(const std::string& section, const std::string& key, size_t room)
{
    std::vector<char> buffer(room);
    GetPrivateProfileString(section.c_str(), key.c_str(), "\x01unset", buffer.data(),
                            static_cast<int>(buffer.size()), ProfilePath().c_str());
    UINT number = GetPrivateProfileInt(section.c_str(), key.c_str(), -7, ProfilePath().c_str());
    return std::string(buffer.data()) + '\0' + std::to_string(number);
}

std::string Text(const std::string& reading)
{
    return reading.substr(0, reading.find('\0'));
}

std::string FileText(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        Fail("cannot read the profile back");
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    fclose(f);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ProfilePath();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string section = "ZoltPrefs", key = "OutDir", value = "/home/user/out/", content = input;
    size_t a = input.find('\0');
    size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
    size_t c = b == std::string::npos ? b : input.find('\0', b + 1);
    if (c != std::string::npos) {
        section = SectionName(input.substr(0, a));
        key = KeyName(input.substr(a + 1, b - a - 1));
        value = Trimmed(Without(input.substr(b + 1, c - b - 1), "\r\n"));
        content = input.substr(c + 1);
    }

    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(content.data(), 1, content.size(), f) != content.size() || fclose(f) != 0)
        Fail("cannot write the profile");

    std::vector<std::string> sections{section}, keys{key};
    NamesInFile(content, sections, keys);
    const size_t room = content.size() + value.size() + 16;
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> before;
    for (const std::string& s : sections)
        for (const std::string& k : keys)
            before.push_back({{s, k}, Read(s, k, room)});

    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
        Fail(std::string("the write failed: ") + GetProfileError());
    const std::string written = FileText(path);

    for (const auto& [name, old] : before) {
        const std::string now = Read(name.first, name.second, room);
        bool theKey = SameName(name.first, section) && SameName(name.second, key);
        if (theKey && Text(now) != value)
            Fail("[" + name.first + "] " + name.second + " reads \"" + Text(now) + "\", not the value written");
        if (!theKey && now != old)
            Fail("[" + name.first + "] " + name.second + " changed from \"" + Text(old) + "\" to \"" +
                 Text(now) + "\"");
    }

    if (!WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str()))
        Fail(std::string("the second write failed: ") + GetProfileError());
    if (FileText(path) != written)
        Fail("writing the same value again changed the file");
    return 0;
}
