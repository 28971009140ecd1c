// Sections in the xxencoded alphabet and in the alphabet of a table block:
// the encoder's texts and hand-made ones, split into parts, damaged, and
// mixed with uuencoded sections, each decoded with every check and its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/coretest.h"
#include "core/encoder.h"
#include "jobs/decodetest.h"
#include "jobs/inputfile.h"

namespace {

using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

class STRINGREADER : public BYTEREADER {
public:
    explicit STRINGREADER(std::string text) : text_(std::move(text)) {}
    long Read(void* buffer, size_t count, int*) override
    {
        const size_t n = std::min(count, text_.size() - at_);
        std::memcpy(buffer, text_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }

private:
    std::string text_;
    size_t at_ = 0;
};

// The encoder's text of the bytes, named name, with a size line.
std::string Encoded(const std::string& bytes, const std::string& name, bool xx, int table, int backquote)
{
    STRINGREADER input(bytes);
    STRINGSINK output;
    RECORDER listener;
    const int size = 1;
    ENCODEOPTIONS options;
    options.name = name;
    options.writeTable = &table;
    options.writeSize = &size;
    options.backquote = &backquote;
    options.xx = xx;
    EncodeText(input, output, options, listener);
    return output.bytes;
}

// The data lines of a body in an alphabet, the zero-length line last.
Lines BodyLines(const std::string& bytes, const std::string& chars)
{
    Lines lines;
    for (size_t i = 0; i < bytes.size(); i += 45)
        lines.push_back(AlphabetLine(bytes.substr(i, 45), chars));
    lines.push_back(AlphabetLine("", chars));
    return lines;
}

std::string Join(const Lines& lines, size_t from = 0, size_t to = std::string::npos)
{
    std::string text;
    for (size_t i = from; i < lines.size() && i < to; ++i)
        text += lines[i];
    return text;
}

// The log of a section decoded whole into folder, with the line that names
// its alphabet (none for the uuencoded one).
Lines Whole(const std::string& name, const std::string& folder, const std::string& bytes, const std::string& alphabet)
{
    const size_t n = bytes.size();
    Lines lines{" ", "Creating " + name + " as " + folder + name};
    if (!alphabet.empty())
        lines.push_back(alphabet);
    lines.push_back("Line count: " + std::to_string((n + 44) / 45));
    lines.push_back("Size check matched " + std::to_string(n) + " bytes.");
    lines.push_back("sums: " + std::to_string(BsdSum(bytes)) + " " + std::to_string((n + 1023) / 1024) + " " +
                    std::to_string(n));
    return lines;
}

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST_F(DecodeTest, XxencodedAndTableEncodedSectionsDecodeWithEveryCheck)
{
    const std::string out = Folder("out");
    Settings.OutDir = out;
    Settings.TestCheckSum = 1;
    Settings.CheckFileSize = 1;
    const std::string a = RandomBytes(2000, 51);
    const std::string b = RandomBytes(300, 52);
    const std::string c = RandomBytes(44 * 45 + 30, 53);
    const std::string size = "size 2000\n";
    const std::string odd = OddTable();
    ASSERT_EQ(odd[30], '`');
    std::string twice = odd;
    twice[40] = twice[3];
    const Lines xx = BodyLines(a, XxChars);
    const std::string xxName = "Alphabet of a.bin: xxencode";

    // Line 3 of the body with a wrong checksum character, line 5 short of
    // its last group.
    Lines checked = xx;
    unsigned byteSum = 0, charSum = 0;
    for (unsigned char c : a.substr(90, 45))
        byteSum += c;
    for (size_t i = 1; i <= 60; ++i)
        charSum += static_cast<unsigned char>(checked[2][i]);
    unsigned wrong = 0;
    while (wrong == byteSum % 64 || wrong == charSum % 64)
        ++wrong;
    checked[2].insert(61, 1, XxChars[wrong]);
    unsigned fourth = 0;
    for (unsigned char c : a.substr(135, 45))
        fourth += c;
    checked[3].insert(61, 1, XxChars[fourth % 64]);
    Lines cut = xx;
    cut[4].erase(57, 4);

    struct Case {
        const char* what;
        std::string text;
        Files files;
        Lines sections;
        int sectionCount;
        DecodeResult result;
    } cases[] = {
        {"xxencoded by the encoder", Encoded(a, "a.bin", true, 0, 0), {{"a.bin", a}}, Whole("a.bin", out, a, xxName),
         1, DecodeResult::Complete},
        {"xxencoded after a table of its characters",
         TableBlock(XxChars) + "begin 644 a.bin\n" + Join(xx) + "end\n" + size, {{"a.bin", a}},
         Whole("a.bin", out, a, "Alphabet of a.bin: the table on lines 1-3"), 1, DecodeResult::Complete},
        // The uuencoded table: a uuencoded section, which names no alphabet.
        {"the encoder's table with backquotes", Encoded(a, "a.bin", false, 1, 1), {{"a.bin", a}},
         Whole("a.bin", out, a, ""), 1, DecodeResult::Complete},
        // Its backquote stands for 30: the short last line starts with one.
        {"a table of no encoder's, after text",
         "From: someone\n\n" + TableBlock(odd) + "begin 644 c.bin\n" + AlphabetBody(c, odd) + "end\nsize 2010\n",
         {{"c.bin", c}}, Whole("c.bin", out, c, "Alphabet of c.bin: the table on lines 3-5"), 1,
         DecodeResult::Complete},
        // Words are data lines in the xxencoded alphabet: none is taken for data.
        {"xxencoded in parts with text between",
         "begin 644 a.bin\n" + Join(xx, 0, 15) +
             "\n-- \nJoe\nCheers\n\nPath: news!not-for-mail\nSubject: a.bin (2/3)\n\n" + Join(xx, 15, 30) +
             "---\nhere\n" + Join(xx, 30) + "end\n" + size,
         {{"a.bin", a}}, Whole("a.bin", out, a, xxName), 1, DecodeResult::Complete},
        {"an invalid table stays text", TableBlock(twice) + "begin 644 a.bin\n" + Join(xx) + "end\n" + size,
         {{"a.bin", a}}, Whole("a.bin", out, a, xxName), 1, DecodeResult::Complete},
        {"a table, a uuencoded body", TableBlock(odd) + UuSection("a.bin", a), {{"a.bin", a}},
         Whole("a.bin", out, a, ""), 1, DecodeResult::Complete},
        {"a bad checksum", "begin 644 a.bin\n" + Join(checked) + "end\n" + size, {{"a.bin", a}},
         {" ", "Creating a.bin as " + out + "a.bin", xxName, "ERROR:Bad Checksum lines 3-3", "Line count: 45",
          "Size check matched 2000 bytes.",
          "sums: " + std::to_string(BsdSum(a)) + " 2 2000"},
         1, DecodeResult::BadChecksums},
        {"a line that lost characters", "begin 644 a.bin\n" + Join(cut) + "end\n" + size,
         {{"a.bin", a.substr(0, 222) + std::string(3, '\0') + a.substr(225)}},
         {" ", "Creating a.bin as " + out + "a.bin", xxName,
          "ERROR: lines 5-5 of a.bin do not agree with their length characters", "Line count: 45",
          "Size check matched 2000 bytes.",
          Incomplete(out + "a.bin", "lines do not agree with their length characters")},
         1, DecodeResult::Incomplete},
        {"no end line", "begin 644 a.bin\n" + Join(BodyLines(a.substr(0, 1980), XxChars)) + "size 1980\n",
         {{"a.bin", a.substr(0, 1980)}},
         {" ", "Creating a.bin as " + out + "a.bin", xxName, "Line count: 44", "ERROR: no `end' line",
          Incomplete(out + "a.bin", "no `end' line")},
         1,
         DecodeResult::Incomplete},
        {"a size that does not match", "begin 644 a.bin\n" + Join(xx) + "end\nsize 2001\n", {{"a.bin", a}},
         {" ", "Creating a.bin as " + out + "a.bin", xxName, "Line count: 45",
          "ERROR: file should have been 2001 bytes long but was 2000.",
          Incomplete(out + "a.bin", "file should have been 2001 bytes long but was 2000.")},
         1, DecodeResult::Incomplete},
        {"uuencoded, xxencoded and table-encoded sections in one input",
         UuSection("u.bin", b) + Encoded(b, "x.bin", true, 0, 0) + "\n" + TableBlock(odd) + "begin 644 t.bin\n" +
             AlphabetBody(b, odd) + "end\nsize 300\n" + UuSection("v.bin", b),
         {{"u.bin", b}, {"x.bin", b}, {"t.bin", b}, {"v.bin", b}},
         Concat({Whole("u.bin", out, b, ""), Whole("x.bin", out, b, "Alphabet of x.bin: xxencode"),
                 Whole("t.bin", out, b, "Alphabet of t.bin: the table on lines 24-26"), Whole("v.bin", out, b, "")}),
         4, DecodeResult::Complete},
    };
    for (const Case& c : cases) {
        const std::string in = Input(c.text);
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
        EXPECT_EQ(host.log, Processing(in, c.sections, c.sectionCount)) << c.what;
        std::set<std::string> names;
        for (const auto& [name, bytes] : c.files) {
            names.insert(name);
            const std::string written = ReadWholeFile(out + name);
            EXPECT_TRUE(written == bytes) << c.what << ": " << name << ", " << written.size() << " bytes";
        }
        EXPECT_EQ(Listing(out), names) << c.what;
        for (const std::string& name : names)
            std::filesystem::remove(out + name);
    }
}
