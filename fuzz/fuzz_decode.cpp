// libFuzzer target: any bytes, written as an input file, go through the whole
// decode into an output folder of their own, with every question refused.
// The same bytes also make a valid encoded file with lines of text put
// between its parts, which must decode to the file's bytes: uuencoded,
// xxencoded, and in the alphabet of a table block that the bytes choose; and
// a file in yEnc parts out of order, which must decode to them too.
// Besides the sanitizers' checks it aborts when the decode opens a file for
// writing anywhere but directly in that folder (an unnamed file in the folder
// itself), gives a file a name anywhere else by a link or a rename, or leaves
// anything beside it.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/crc32.h"
#include "core/format.h"
#include "core/scanner.h"
#include "jobs/inputfile.h"
#include "jobs/tempfile.h"
#include "log/log.h"
#include "log/logview.h"
#include "settings/settings.h"
#include "jobs/input.h"

namespace fs = std::filesystem;

namespace {

struct FUZZPLACE {
    std::string root, config, in, out, input;
};

// Set once the place exists: from then on every open for writing is checked.
const FUZZPLACE* Watched = nullptr;

// Logs as the program does and refuses every question: no existing file is
// replaced, no failed create retried, nothing run.
class FUZZHOST : public HOST {
public:
    void Log(const std::string& line) override { LogLine("%s", line.c_str()); }
    void Report(const FAILURE&) override {}
    bool Ask(const QUESTION&) override { return false; }
    bool Yield() override { return false; }
    void Refresh() override {}
    void Progress(const char*, long long, long long) override {}
    void Written(const std::string&) override {}
    bool StopRequested() override { return false; }
};

FUZZHOST Host;

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

[[noreturn]] void Fail(const std::string& what)
{
    fprintf(stderr, "fuzz_decode: %s\n", what.c_str());
    abort();
}

std::string FuzzRoot;

void RemoveFuzzRoot()
{
    std::error_code ec;
    fs::remove_all(FuzzRoot, ec);
}

const FUZZPLACE& Place()
{
    static const FUZZPLACE place = [] {
        char name[] = "/tmp/zolt-fuzz-XXXXXX";
        if (!mkdtemp(name))
            Fail("no temporary folder");
        FUZZPLACE p;
        p.root = FuzzRoot = name;
        atexit(RemoveFuzzRoot);
        p.config = p.root + "/config";
        p.in = p.root + "/in";
        p.out = p.root + "/out";
        p.input = p.in + "/input.uue";
        fs::create_directories(p.config);
        fs::create_directories(p.in);
        fs::create_directories(p.out);
        // Never the user's own settings or profile.
        setenv("XDG_CONFIG_HOME", p.config.c_str(), 1);

        Settings.OutDir = p.out + "/";
        Settings.LaunchDecoded = 0;
        Settings.CheckFileSize = 1;
        Settings.TestCheckSum = 1;
        return p;
    }();
    return place;
}

void CheckNothingEscaped(const FUZZPLACE& p)
{
    if (Names(p.root) != std::set<std::string>{"config", "in", "out"})
        Fail("a file appeared beside the output folder");
    if (Names(p.in) != std::set<std::string>{"input.uue"})
        Fail("a file appeared beside the input");
    if (!Names(p.config).empty())
        Fail("a file appeared in the config folder");
    for (const auto& entry : fs::directory_iterator(p.out)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            Fail("not a plain file in the output folder: " + entry.path().string());
        fs::remove(entry.path());
    }
}

// A file opened for writing must lie directly in the output folder.
void CheckWritePath(const char* path)
{
    fs::path where = path;
    if (where.is_relative())
        where = fs::current_path() / where;
    where = where.lexically_normal();
    if (where.parent_path() != fs::path(Watched->out) || where.filename().empty())
        Fail(std::string("a file written or named outside the output folder: ") + path);
}

// An unnamed file is made in the output folder itself, or in the temporary
// folder where the parts waiting for their place are kept.
void CheckUnnamedFolder(const char* path)
{
    fs::path where = path;
    if (where.is_relative())
        where = fs::current_path() / where;
    where = where.lexically_normal();
    const fs::path out = fs::path(Watched->out + "/").lexically_normal();
    const fs::path temporary = fs::path(TemporaryFolder() + "/").lexically_normal();
    if (fs::path(where.string() + "/").lexically_normal() != out
        && fs::path(where.string() + "/").lexically_normal() != temporary)
        Fail(std::string("an unnamed file outside the output folder: ") + path);
}

}  // namespace

// Every open of the program passes here, on to the system; what it opened
// for writing is checked. (A name that leaves only the folder itself fails to
// open, as it must.)
extern "C" int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    if (fd >= 0 && Watched) {
        if ((flags & O_TMPFILE) == O_TMPFILE)
            CheckUnnamedFolder(path);
        else if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT))
            CheckWritePath(path);
    }
    return fd;
}

namespace {

// A name given relative to an open folder, as a path.
std::string PathAt(int folder, const char* name)
{
    if (folder == AT_FDCWD || name[0] == '/')
        return name;
    char where[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), where, sizeof where - 1);
    if (n < 0)
        Fail("a name relative to a folder that cannot be found");
    return std::string(where, static_cast<size_t>(n)) + "/" + name;
}

}  // namespace

// The names a file gets by a link or a rename are checked as the names of
// files opened for writing are.
extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    int result = static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
    if (result == 0 && Watched)
        CheckWritePath(PathAt(toFolder, to).c_str());
    return result;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    int result = static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    if (result == 0 && Watched)
        CheckWritePath(PathAt(toFolder, to).c_str());
    return result;
}

extern "C" int rename(const char* from, const char* to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace {

// An alphabet of the encoded file: its 64 characters, whether a table block
// gives them, and the alphabet the line rules read the file's lines by.
struct FUZZALPHABET {
    std::string chars;
    bool table = false;
    ALPHABET rules;
};

// The printable characters in an order the bytes choose, the first 64 of
// them a table.
FUZZALPHABET TableOf(const uint8_t* data, size_t size)
{
    std::string printable;
    for (int c = 0x20; c <= 0x7E; ++c)
        printable += static_cast<char>(c);
    for (size_t i = printable.size() - 1, k = 0; i > 0; --i, ++k)
        std::swap(printable[i], printable[data[k % size] % (i + 1)]);
    FUZZALPHABET alphabet{printable.substr(0, 64), true, {}};
    if (!TableAlphabet(alphabet.chars.data(), &alphabet.rules))
        Fail("a table of 64 distinct printable characters is not valid");
    return alphabet;
}

std::string DataLine(const std::string& bytes, const std::string& chars)
{
    auto put = [&](unsigned v) { return chars[v]; };
    std::string line(1, put(static_cast<unsigned>(bytes.size())));
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned b0 = static_cast<unsigned char>(bytes[i]);
        unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        line += put(b0 >> 2);
        line += put((b0 & 3) << 4 | b1 >> 4);
        line += put((b1 & 15) << 2 | b2 >> 6);
        line += put(b2 & 63);
    }
    return line + "\n";
}

// A line of text that may stand between parts: no data line in the file's
// alphabet, no begin or end line, no piece of a longer line, no NUL or lone
// carriage return.
bool IsText(const std::string& line, const ALPHABET& alphabet)
{
    return line.size() <= 78 && line.find_first_of(std::string("\0\r", 2)) == std::string::npos
           && !IsDataLine((line + "\n").c_str(), alphabet) && line.compare(0, 6, "begin ") != 0
           && line.compare(0, 3, "end") != 0;
}

// The first byte tells how much of the rest is the file (three data lines
// at least); the remaining bytes, split at line feeds, are the text lines,
// each put before a data line after the second (before a full line, or the
// short last one) that its length chooses. Inside a body a line starting
// with the full line's length character ("M") or the zero-length line's (a
// backquote) is data, as it always was, so no such line starts the text
// between two parts.
void CheckTextBetweenParts(const FUZZPLACE& p, const uint8_t* data, size_t size, const FUZZALPHABET& alphabet)
{
    if (size < 2)
        return;
    const size_t fileSize = std::min<size_t>(size - 1, 91 + 4 * static_cast<size_t>(data[0]));
    if (fileSize < 91)
        return;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), fileSize);
    std::vector<std::string> body;
    for (size_t i = 0; i < bytes.size(); i += 45)
        body.push_back(DataLine(bytes.substr(i, 45), alphabet.chars));
    std::map<size_t, std::vector<std::string>> between;
    const std::string rest(reinterpret_cast<const char*>(data + 1 + fileSize), size - 1 - fileSize);
    size_t from = 0;
    while (from < rest.size()) {
        size_t to = rest.find('\n', from);
        if (to == std::string::npos)
            to = rest.size();
        const std::string line = rest.substr(from, to - from);
        from = to + 1;
        if (!IsText(line, alphabet.rules))
            continue;
        std::vector<std::string>& block = between[2 + line.size() % (body.size() - 2)];
        if (block.empty() && !line.empty()
            && (static_cast<unsigned char>(line[0]) == alphabet.rules.full
                || static_cast<unsigned char>(line[0]) == alphabet.rules.zero))
            continue;
        block.push_back(line + "\n");
    }
    std::string text;
    if (alphabet.table)
        text = "table\n" + alphabet.chars.substr(0, 32) + "\n" + alphabet.chars.substr(32) + "\n";
    text += "begin 644 parts.bin\n";
    for (size_t i = 0; i < body.size(); ++i) {
        for (const std::string& line : between[i])
            text += line;
        text += body[i];
    }
    text += DataLine("", alphabet.chars) + "end\nsize " + std::to_string(bytes.size()) + "\n";

    FILE* f = fopen(p.input.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        Fail("cannot write the input");
    Watched = &p;
    DecodeInputFile(Settings, p.input.c_str(), Host);
    Watched = nullptr;
    std::string decoded;
    if (FILE* out = fopen((p.out + "/parts.bin").c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, out)) > 0)
            decoded.append(buffer, got);
        fclose(out);
    }
    if (decoded != bytes)
        Fail("text between the parts changed the decoded bytes");
    CheckNothingEscaped(p);
    FreeLogLines();
}

// Body lines of the bytes by the yEnc draft's rules: each byte plus 42; NUL,
// LF, CR and '=' escaped (plus 64), and a dot that starts a line.
std::string YencLines(const std::string& bytes, size_t lineLength)
{
    std::string text;
    size_t column = 0;
    for (unsigned char b : bytes) {
        const unsigned char c = static_cast<unsigned char>(b + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (c == '.' && column == 0)) {
            text += '=';
            text += static_cast<char>(c + 64);
            column += 2;
        } else {
            text += static_cast<char>(c);
            ++column;
        }
        if (column >= lineLength) {
            text += "\r\n";
            column = 0;
        }
    }
    return column ? text + "\r\n" : text;
}

std::string Hex8(uint32_t value)
{
    char text[9];
    snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

// The bytes after the first three are a file in yEnc parts: the first byte
// tells the line length, the second how many parts, the third which part
// comes first (the others follow in turn, with text between them). Every
// check must pass and the parts must join to the file's bytes.
void CheckYencParts(const FUZZPLACE& p, const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    const size_t lineLength = 2 + data[0] % 200;
    const size_t parts = std::min<size_t>(bytes.size(), 1 + data[1] % 8);
    const std::string fileSize = std::to_string(bytes.size());
    const std::string crc = Hex8(Crc32(0, bytes.data(), bytes.size()));
    std::string text;
    for (size_t i = 0; i < parts; ++i) {
        const size_t k = (data[2] + i) % parts;
        const size_t begin = k * bytes.size() / parts, end = (k + 1) * bytes.size() / parts;
        const std::string part = bytes.substr(begin, end - begin);
        text += "=ybegin part=" + std::to_string(k + 1) + " total=" + std::to_string(parts) +
                " line=" + std::to_string(lineLength) + " size=" + fileSize + " name=yparts.bin\r\n=ypart begin=" +
                std::to_string(begin + 1) + " end=" + std::to_string(end) + "\r\n" + YencLines(part, lineLength) +
                "=yend size=" + std::to_string(part.size()) + " part=" + std::to_string(k + 1) +
                " pcrc32=" + Hex8(Crc32(0, part.data(), part.size())) + " crc32=" + crc + "\r\ntext between\r\n";
    }
    FILE* f = fopen(p.input.c_str(), "wb");
    if (!f || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
        Fail("cannot write the input");
    Watched = &p;
    const DecodeResult result = DecodeInputFile(Settings, p.input.c_str(), Host);
    Watched = nullptr;
    std::string decoded;
    if (FILE* out = fopen((p.out + "/yparts.bin").c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, out)) > 0)
            decoded.append(buffer, got);
        fclose(out);
    }
    if (result != DecodeResult::Complete)
        Fail("yEnc parts failed a check");
    if (decoded != bytes)
        Fail("yEnc parts did not join to the file's bytes");
    CheckNothingEscaped(p);
    FreeLogLines();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FUZZPLACE& p = Place();
    Watched = nullptr;
    FILE* f = fopen(p.input.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0)
        Fail("cannot write the input");
    Watched = &p;
    DecodeInputFile(Settings, p.input.c_str(), Host);
    Watched = nullptr;
    CheckNothingEscaped(p);
    // Each input's report is given back, as a closing window gives back its log.
    FreeLogLines();
    CheckYencParts(p, data, size);
    if (size == 0)
        return 0;
    const ENCODETABLE uuTable = MakeEncodeTable(true);
    const ENCODETABLE xxTable = XxEncodeTable();
    const FUZZALPHABET uu{std::string(uuTable.data(), uuTable.size()), false, UuAlphabet()};
    const FUZZALPHABET xx{std::string(xxTable.data(), xxTable.size()), false, XxAlphabet()};
    for (const FUZZALPHABET& alphabet : {uu, xx, TableOf(data, size)})
        CheckTextBetweenParts(p, data, size, alphabet);
    return 0;
}
