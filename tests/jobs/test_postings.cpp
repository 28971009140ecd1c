// Mail and news text around encoded files: prose that starts like a begin
// line, separators and headers between parts, sections cut short, and lines
// that lost characters. Each text decodes to the original bytes or to a file
// reported as partial, never to wrong bytes reported as good.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"

namespace {

using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// The lines of an encoded body, the zero-length line last.
Lines BodyLines(const std::string& bytes, bool backquote = true)
{
    Lines lines;
    for (size_t i = 0; i < bytes.size(); i += 45)
        lines.push_back(UuLine(bytes.substr(i, 45), backquote));
    lines.push_back(UuLine("", backquote));
    return lines;
}

std::string Join(const Lines& lines, size_t from = 0, size_t to = std::string::npos)
{
    std::string text;
    for (size_t i = from; i < lines.size() && i < to; ++i)
        text += lines[i];
    return text;
}

// The body split after line `at` with text between the parts.
std::string SplitBody(const std::string& bytes, size_t at, const std::string& between, bool backquote = true)
{
    const Lines lines = BodyLines(bytes, backquote);
    return Join(lines, 0, at) + between + Join(lines, at);
}

// The log of a section decoded whole into folder.
Lines Whole(const std::string& name, const std::string& folder, const std::string& bytes, bool sizeLine)
{
    const size_t n = bytes.size();
    return {" ",
            "Creating " + name + " as " + folder + name,
            "Line count: " + std::to_string((n + 44) / 45),
            sizeLine ? "Size check matched " + std::to_string(n) + " bytes."
                     : "Size check not done. No size data in input file.",
            "sums: " + std::to_string(BsdSum(bytes)) + " " + std::to_string((n + 1023) / 1024) + " " +
                std::to_string(n)};
}

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A space-form body with checksum characters of which a mailer stripped the
// trailing blanks: line 3 ends in zero bytes and its checksum is 0, so it
// loses its last group and its checksum character.
std::string StrippedBody(std::string* bytes)
{
    *bytes = RandomBytes(45 * 6, 41);
    for (size_t i = 132; i < 135; ++i)
        (*bytes)[i] = '\0';
    unsigned sum = 0;
    for (size_t i = 90; i < 132; ++i)
        sum += static_cast<unsigned char>((*bytes)[i]);
    (*bytes)[131] = static_cast<char>(static_cast<unsigned char>((*bytes)[131]) + (64 - sum % 64) % 64);
    std::string text;
    for (size_t i = 0; i < bytes->size(); i += 45) {
        const std::string chunk = bytes->substr(i, 45);
        std::string line = UuLine(chunk, false);
        line.pop_back();
        unsigned lineSum = 0;
        for (unsigned char b : chunk)
            lineSum += b;
        line += static_cast<char>(0x20 + (lineSum & 63));
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text + "\nend\n";
}

}  // namespace

TEST_F(DecodeTest, PostingsDecodeToTheOriginalOrSayWhatIsMissing)
{
    const std::string out = Folder("out");
    Settings.OutDir = out;
    const std::string a = RandomBytes(3000, 31);
    const std::string b = RandomBytes(500, 32);
    std::string stripped;
    const std::string strippedBody = StrippedBody(&stripped);

    // A full data line with one character outside the alphabet.
    std::string damaged = UuLine(a.substr(90, 45));
    damaged[20] = 'q';
    const Lines aLines = BodyLines(a);
    const std::string damagedText = Join(aLines, 0, 2) + "\n-- \nsig\n" + damaged + Join(aLines, 3);

    // One line of a backquote text loses its last group.
    Lines shortLines = aLines;
    shortLines[9].erase(57, 4);

    struct Case {
        const char* what;
        std::string text;
        Files files;
        Lines sections;
        int sectionCount;
        DecodeResult result;
    } cases[] = {
        {"prose that starts like a begin line, with a mode",
         "From: a@example.org\n\nPlease come.\nbegin 10 minutes early please.\nThanks.\n\n" +
             UuSection("agenda.pdf", a),
         {{"agenda.pdf", a}}, Whole("agenda.pdf", out, a, true), 1, DecodeResult::Complete},
        {"prose that starts like a begin line, without one",
         "begin with the agenda, then we talk.\n\n" + UuSection("agenda.pdf", a), {{"agenda.pdf", a}},
         Whole("agenda.pdf", out, a, true), 1, DecodeResult::Complete},
        {"one separator between two parts, no size line",
         "begin 644 two.bin\n" + SplitBody(a, 30, "--- cut here: part 2 ---\n") + "end\n", {{"two.bin", a}},
         Whole("two.bin", out, a, false), 1, DecodeResult::Complete},
        {"a blank line and a separator between two parts",
         "begin 644 two.bin\n" + SplitBody(a, 30, "\n--- cut here: part 2 ---\n") + "end\nsize 3000\n",
         {{"two.bin", a}}, Whole("two.bin", out, a, true), 1, DecodeResult::Complete},
        {"a separator of data characters between two parts",
         "begin 644 two.bin\n" + SplitBody(a, 30, "=== PART 2 ===\n") + "end\nsize 3000\n", {{"two.bin", a}},
         Whole("two.bin", out, a, true), 1, DecodeResult::Complete},
        {"headers, a signature and lines that start with M between parts",
         "begin 644 two.bin\n" +
             SplitBody(a, 30,
                       "\n-- \nMike\nMobile: 555 0100\n\nMIME-Version: 1.0\nMessage-Id: <" + std::string(60, 'm') +
                           "@example.org>\nSubject: two.bin (2/2)\n\n") +
             "end\nsize 3000\n",
         {{"two.bin", a}}, Whole("two.bin", out, a, true), 1, DecodeResult::Complete},
        {"a section cut short, then a whole one",
         "begin 644 cut.bin\n" + Join(aLines, 0, 10) + UuSection("next.bin", b),
         {{"cut.bin", a.substr(0, 450)}, {"next.bin", b}},
         Concat({{" ", "Creating cut.bin as " + out + "cut.bin", "Line count: 10", "ERROR: no `end' line",
                  Incomplete(out + "cut.bin", "no `end' line")},
                 Whole("next.bin", out, b, true)}),
         2, DecodeResult::Incomplete},
        {"a section cut short between its parts, then a whole one",
         "begin 644 cut.bin\n" + Join(aLines, 0, 10) + "\n-- \nsig\n" + UuSection("next.bin", b),
         {{"cut.bin", a.substr(0, 450)}, {"next.bin", b}},
         Concat({{" ", "Creating cut.bin as " + out + "cut.bin", "Line count: 10", "ERROR: no `end' line",
                  Incomplete(out + "cut.bin", "no `end' line")},
                 Whole("next.bin", out, b, true)}),
         2, DecodeResult::Incomplete},
        {"a short line in a backquote text without checksums",
         "begin 644 short.bin\n" + Join(shortLines) + "end\nsize 3000\n",
         {{"short.bin", a.substr(0, 447) + std::string(3, '\0') + a.substr(450)}},
         {" ", "Creating short.bin as " + out + "short.bin",
          "ERROR: lines 10-10 of short.bin do not agree with their length characters", "Line count: 67",
          "Size check matched 3000 bytes.",
          Incomplete(out + "short.bin", "lines do not agree with their length characters")},
         1, DecodeResult::Incomplete},
        {"a space text with checksums whose blanks were stripped",
         "begin 644 stripped.bin\n" + strippedBody + "size 270\n", {{"stripped.bin", stripped}},
         Whole("stripped.bin", out, stripped, true), 1, DecodeResult::Complete},
        {"a damaged data line between parts",
         "begin 644 damaged.bin\n" + damagedText + "end\nsize 3000\n",
         {{"damaged.bin", a.substr(0, 90) + a.substr(135)}},
         {" ", "Creating damaged.bin as " + out + "damaged.bin",
          "ERROR: damaged.bin may be missing data: line 7 between parts was skipped", "Line count: 66",
          "ERROR: file should have been 3000 bytes long but was 2955.",
          Incomplete(out + "damaged.bin", "file should have been 3000 bytes long but was 2955.")},
         1, DecodeResult::Incomplete},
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
