// The input stream's line rule and the section scanner's state table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode/decodetest.h"
#include "testutil.h"
#include "uucode/scanner.h"

namespace {

struct Stream {
    INPUTSTREAM* input;
    explicit Stream(const std::string& path) : input(OpenInputStream(path.c_str())) {}
    ~Stream()
    {
        if (input)
            CloseInputStream(input);
    }
};

std::vector<std::string> ReadAllLines(const std::string& text)
{
    TempDir dir;
    WriteWholeFile(dir / "in.txt", text);
    Stream s(dir / "in.txt");
    std::vector<std::string> lines;
    char buffer[ScanLineSize];
    while (ReadInputLine(buffer, ScanLineSize, s.input))
        lines.push_back(buffer);
    return lines;
}

// What the scanner hands over for the text, starting in the given state: its
// lines, "(cut)" where a begin line cut the body short.
std::vector<std::string> Scan(const std::string& text, int state = 0)
{
    TempDir dir;
    WriteWholeFile(dir / "in.txt", text);
    Stream s(dir / "in.txt");
    ScannerState = state;
    std::vector<std::string> lines;
    char buffer[ScanLineSize];
    int got;
    while ((got = NextSectionLine(buffer, ScanLineSize, s.input)) != ScanNoLine)
        lines.push_back(got == ScanBodyCut ? "(cut)" : buffer);
    return lines;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

using Lines = std::vector<std::string>;

}  // namespace

TEST(InputStream, ReadsLinesAsTheStandardLineReaderDoes)
{
    const std::string long79 = Repeat('a', 79);
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"one\r\ntwo\n", {"one\r\n", "two\n"}},
        {"last without line feed", {"last without line feed"}},
        {"\n\n", {"\n", "\n"}},
        {long79 + "\n", {long79, "\n"}},
        {Repeat('b', 78) + "\n", {Repeat('b', 78) + "\n"}},
        {Repeat('c', 200), {Repeat('c', 79), Repeat('c', 79), Repeat('c', 42)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAllLines(c.text), c.lines) << c.text;
}

TEST(InputStream, LinesAcrossTheBufferEdgesComeWhole)
{
    // Line lengths that do not divide the buffer, so that lines straddle each
    // refill; every line must come back in one piece.
    std::string text;
    Lines expected;
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) {
        std::string line = Repeat(static_cast<char>('A' + i % 26), static_cast<size_t>(i % 77)) + "\n";
        text += line;
        expected.push_back(line);
    }
    EXPECT_EQ(ReadAllLines(text), expected);
}

TEST(InputStream, ReadErrorEndsTheInput)
{
    TempDir dir;
    Stream s(dir.path);  // a folder opens, but reading it fails
    ASSERT_NE(s.input, nullptr);
    char buffer[ScanLineSize];
    EXPECT_EQ(ReadInputLine(buffer, ScanLineSize, s.input), 0);
    ScannerState = 3;
    EXPECT_EQ(NextSectionLine(buffer, ScanLineSize, s.input), 0);
    EXPECT_EQ(ScannerState, 3);
    EXPECT_EQ(OpenInputStream((dir / "missing").c_str()), nullptr);
}

TEST(Scanner, StartsWithComparesExactBytes)
{
    EXPECT_EQ(StartsWith("begin 644 x", "begin "), 1);
    EXPECT_EQ(StartsWith("begin\t644 x", "begin "), 0);
    EXPECT_EQ(StartsWith("Begin 644 x", "begin "), 0);
    EXPECT_EQ(StartsWith("begin", "begin "), 0);
    EXPECT_EQ(StartsWith("", ""), 1);
    EXPECT_EQ(StartsWith("endless", "end"), 1);
}

TEST(Scanner, StateTable)
{
    const std::string m20 = "M" + Repeat('x', 19) + "\n";
    const std::string m61 = "M" + Repeat('A', 59) + "\n";  // 61 with its line feed
    const std::string m60 = "M" + Repeat('A', 58) + "\n";
    const std::string full = "M" + Repeat('A', 60) + "\n";
    struct Case {
        const char* what;
        int state;
        std::string text;
        Lines handed;
        int endState;
    } cases[] = {
        {"begin line starts a body", 0, "begin 600 a.txt\n" + full + full, {"begin 600 a.txt\n", full, full}, 1},
        {"begin without its space", 0, "begin\n", {"begin\n"}, 0},
        {"begin with a tab", 0, "begin\t600 a\n", {"begin\t600 a\n"}, 0},
        {"text outside a body", 0, "Subject: x\n\nhello\n", {"Subject: x\n", "\n", "hello\n"}, 0},
        {"short M line is data", 1, m20, {m20}, 1},
        {"backquote ends the body", 1, "`\nend\nafter\n", {"`\n", "end\n", "after\n"}, 0},
        {"space line, end", 1, " \nend\nafter\n", {" \n", "end", "after\n"}, 0},
        {"short line, zero line, end", 1, "#86)C\n`\nend\n", {"#86)C\n", "`\n", "end"}, 0},
        {"short line, space line, end", 1, "#86)C\n \nend\nx\n", {"#86)C\n", " \n", "end", "x\n"}, 0},
        {"short line, end", 1, "#86)C\nend\n", {"#86)C\n", "end"}, 0},
        {"full line, end: end is held", 1, m61 + "end\nsize 45\n", {m61}, 3},
        {"held lines are lost at the end", 1, "x\n", {}, 2},
        {"three lines between parts", 1, "\nhead\nmore\n" + m61, {m61}, 1},
        {"61 characters resume", 6, m60 + m61, {m61}, 1},
        {"Message-ID stays dropped", 6, "Message-ID: <" + Repeat('i', 60) + ">\n", {}, 6},
        {"Message-Id is no data line either", 6, "Message-Id: <" + Repeat('i', 60) + ">\n", {}, 6},
        {"begin dropped between parts", 6, "begin 644 b\n" + m20, {}, 6},
        // A begin line counts only when the lines after it are a body.
        {"begin line followed by prose is text", 0, "begin 10 minutes early please.\nSee you.\n",
         {"begin 10 minutes early please.\n", "See you.\n"}, 0},
        {"begin line before blank lines and end", 0, "begin 644 e\n\n\t\nend\n",
         {"begin 644 e\n", "\n", "\t\n", "end"}, 0},
        {"begin line before a short line and a stripped zero line", 0, "begin 644 e\n#86)C\n\nend\n",
         {"begin 644 e\n", "#86)C\n", "\n", "end"}, 0},
        {"begin line before one data line and prose", 0, "begin 644 e\n" + full + "Thanks\n",
         {"begin 644 e\n", full, "Thanks\n"}, 0},
        // Between parts nothing that is data is dropped, nothing that is not
        // is taken.
        {"separator, then the part's data at once", 1, "--- cut here: part 2 ---\n" + full, {full}, 1},
        {"a short separator made of data characters is text", 1, "---\n" + full, {full}, 1},
        {"a complete held data line stays", 1, "#86)C\n" + full, {"#86)C\n", full}, 1},
        {"blank and separator, then data", 1, "\n-- part 2 --\n" + full, {full}, 1},
        {"the short last line after text", 1, "\n#86)C\n`\nend\n", {"#86)C\n", "`\n", "end\n"}, 0},
        {"the short last line between parts", 6, "#86)C\n`\nend\n", {"#86)C\n", "`\n", "end\n"}, 0},
        {"a short data line alone between parts", 6, "#86)C\nhello\n", {}, 6},
        // A confirmed begin line cuts the body it meets.
        {"begin line in a body", 1, "begin 644 b\n" + full + full, {"(cut)", "begin 644 b\n", full, full}, 1},
        {"begin line after a held data line", 1, "#86)C\nbegin 644 b\n`\nend\n",
         {"#86)C\n", "(cut)", "begin 644 b\n", "`\n", "end\n"}, 0},
        {"begin line after held text", 1, "-- \nsig\nbegin 644 b\n`\n", {"(cut)", "begin 644 b\n", "`\n"}, 0},
        {"begin line between parts", 6, "begin 644 b\n`\n", {"(cut)", "begin 644 b\n", "`\n"}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.text, c.state), c.handed) << c.what;
        EXPECT_EQ(ScannerState, c.endState) << c.what;
    }
}

TEST(Scanner, SkippedLinesThatMayHaveBeenDataAreNamed)
{
    const std::string damaged = "M" + Repeat('A', 30) + "a" + Repeat('A', 29) + "\n";
    struct Case {
        const char* what;
        int state;
        std::string text;
        Lines log;
    } cases[] = {
        {"a damaged full line between parts", 6, "x\n" + damaged,
         {"ERROR: f.bin may be missing data: line 2 between parts was skipped"}},
        {"with a checksum character", 1, "\n" + damaged.substr(0, 61) + "B\nmore\n",
         {"ERROR: f.bin may be missing data: line 2 between parts was skipped"}},
        {"headers and signatures", 6,
         "MIME-Version: 1.0\nMessage-ID: <" + Repeat('m', 47) + ">\nMike\n" + Repeat('-', 61) + "\n", {}},
    };
    ScanSectionName = "f.bin";
    for (const Case& c : cases) {
        ScanSkippedData = false;
        LogCapture log;
        Scan(c.text, c.state);
        EXPECT_EQ(log.lines, c.log) << c.what;
        EXPECT_EQ(ScanSkippedData, !c.log.empty()) << c.what;
    }
}

TEST(Scanner, ReplaysHeldLinesWithoutReading)
{
    std::strcpy(SavedLineB, " \n");
    EXPECT_EQ(Scan("not read\n", 4), (Lines{" \n", "end", "not read\n"}));
    EXPECT_EQ(ScannerState, 0);
    EXPECT_EQ(Scan("", 5), (Lines{"end"}));
}

TEST(Scanner, LongLinesArriveInPieces)
{
    // A begin line is read whole: its rest is no line of its own, and every
    // data line after it arrives.
    std::string lines[4];
    for (int i = 0; i < 4; ++i)
        lines[i] = "M" + Repeat(static_cast<char>('A' + i), 60) + "\n";
    for (size_t length : {size_t{80}, size_t{5000}, BeginLineLimit - 11}) {
        const std::string longBegin = "begin 644 " + Repeat('n', length) + "\n";
        EXPECT_EQ(Scan(longBegin + lines[0] + lines[1] + lines[2] + lines[3]),
                  (Lines{longBegin.substr(0, 79), lines[0], lines[1], lines[2], lines[3]}));
        EXPECT_EQ(BeginLineText, longBegin);
        EXPECT_FALSE(BeginLineCut);
    }
    // Past the limit the line is still read to its end, and marked as cut.
    const std::string tooLong = "begin 644 " + Repeat('n', BeginLineLimit) + "\n";
    EXPECT_EQ(Scan(tooLong + lines[0] + lines[1]), (Lines{tooLong.substr(0, 79), lines[0], lines[1]}));
    EXPECT_EQ(BeginLineText, tooLong.substr(0, BeginLineLimit));
    EXPECT_TRUE(BeginLineCut);
    // A NUL in the line does not hide its line feed.
    const std::string withNul = "begin 644 " + Repeat('n', 100) + std::string(1, '\0') + "x\n";
    EXPECT_EQ(Scan(withNul + lines[0] + lines[1]), (Lines{withNul.substr(0, 79), lines[0], lines[1]}));

    // A data line with more than 79 characters: the piece after 79 is held
    // like any other short line.
    const std::string data79 = "M" + Repeat('z', 78);
    EXPECT_EQ(Scan(data79 + "tail\n`\nend\n", 1), (Lines{data79, "tail\n", "`\n", "end"}));
}

TEST(Scanner, SplitPostingHandsOverOnlyTheBody)
{
    std::string data = RandomBytes(45 * 6, 7);
    Lines body;
    for (size_t i = 0; i < data.size(); i += 45)
        body.push_back(UuLine(data.substr(i, 45)));
    std::string text = "Path: news.example!not-for-mail\nFrom: someone@example.org\n"
                       "Subject: file (1/2)\n\nbegin 644 file.bin\n" +
                       body[0] + body[1] + body[2] +
                       "\n-- \nsignature\n\nPath: news.example!not-for-mail\n"
                       "Subject: file (2/2)\nMessage-ID: <" + Repeat('m', 60) + "@example.org>\n\n" +
                       body[3] + body[4] + body[5] + "`\nend\n";
    EXPECT_EQ(Scan(text), (Lines{"Path: news.example!not-for-mail\n", "From: someone@example.org\n",
                                 "Subject: file (1/2)\n", "\n", "begin 644 file.bin\n", body[0],
                                 body[1], body[2], body[3], body[4], body[5], "`\n", "end\n"}));

    // A single separator line right before the next part's data is dropped
    // alone: the part's first line resumes the body at once.
    std::string tight = "begin 644 file.bin\n" + body[0] + body[1] + "---\n" + body[2] + body[3] + "`\n";
    EXPECT_EQ(Scan(tight), (Lines{"begin 644 file.bin\n", body[0], body[1], body[2], body[3], "`\n"}));
}
