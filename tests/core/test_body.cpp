// The body decoder: bytes, the running sum and count, the line checks and how
// a body ends.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "core/body.h"
#include "core/coretest.h"
#include "core/format.h"
#include "jobs/decodetest.h"

namespace {

using Lines = std::vector<std::string>;

struct BodyResult {
    std::string bytes;
    Lines log;
    int endLine;
    unsigned sum;
    long count;
    ScanState stateAfter;
    std::string nextLine;  // what the scanner hands over after the body
    BODYRESULT body;
    long taken;  // rooms of the output's own that were filled
};

int TestCheckSum = 1;

// Decodes text as the lines after a begin line (of the given alphabet, the
// uuencoded one when none is); with failAt, the write that would take the
// bytes past it fails with ENOSPC; with lend, the output lends room of at
// most that many bytes at a time; without summed, no running sum is kept.
BodyResult DecodeText(const std::string& text, long failAt = -1, const ALPHABET* alphabet = nullptr,
                      size_t lend = 0, bool summed = true)
{
    STRINGSOURCE source(text);
    LINEREADER reader(source);
    RECORDER listener;
    SECTIONSCANNER scanner(reader, listener);
    STRINGSINK output;
    if (failAt >= 0)
        output.FailAt(static_cast<size_t>(failAt), ENOSPC);
    output.Lend(lend);
    scanner.SetState(ScanState::Body);
    if (alphabet)
        scanner.SetAlphabet(*alphabet);
    BodyResult r;
    r.body = summed ? DecodeBody(scanner, output, "name.bin", TestCheckSum, listener)
                    : DecodeBodyUnsummed(scanner, output, "name.bin", TestCheckSum, listener);
    r.log = listener.log;
    r.endLine = r.body.endLine;
    r.sum = r.body.sum;
    r.count = r.body.byteCount;
    r.stateAfter = scanner.State();
    char line[ScanLineSize];
    r.nextLine = scanner.Next(line, ScanLineSize) != ScanResult::NoLine ? line : "(none)";
    r.bytes = output.bytes;
    r.taken = output.taken;
    return r;
}

// The character that stands for a checksum value, never a blank.
char CheckChar(unsigned value) { return value == 0 ? '`' : static_cast<char>(0x20 + value); }

// A data line with its checksum character: by the bytes' sum, by the group
// characters' sum, wrong, or none; in the alphabet of the given characters,
// the uuencoded one when none are given.
enum class Check { Bytes, Chars, Wrong, None };
std::string CheckedLine(const std::string& bytes, Check check, const std::string& chars = {})
{
    std::string line = chars.empty() ? UuLine(bytes) : AlphabetLine(bytes, chars);
    line.pop_back();
    unsigned byteSum = 0, charSum = 0;
    for (unsigned char b : bytes)
        byteSum += b;
    for (size_t i = 1; i < line.size(); ++i)
        charSum += static_cast<unsigned char>(line[i]);
    byteSum &= 63;
    charSum &= 63;
    unsigned wrong = 1;
    while (wrong == byteSum || wrong == charSum)
        ++wrong;
    auto put = [&](unsigned value) { return chars.empty() ? CheckChar(value) : chars[value]; };
    switch (check) {
    case Check::Bytes: line += put(byteSum); break;
    case Check::Chars: line += put(charSum); break;
    case Check::Wrong: line += put(wrong); break;
    case Check::None: break;
    }
    return line + "\r\n";
}

}  // namespace

TEST(BodyDecoder, DecodesLinesWithSumAndCount)
{
    TestCheckSum = 1;
    struct Case {
        const char* what;
        std::string text;
        std::string bytes;
        unsigned sum;
        Lines log;
    } cases[] = {
        {"zero-length line only", "`\nend\n", "", 0, {"Line count: 0"}},
        {"abc", "#86)C\n`\nend\n", "abc", 16556, {"Line count: 1"}},
        {"full line, CR LF, no checksum", UuLine(std::string(45, 'q')).insert(61, "\r") + " \r\nend\r\n",
         std::string(45, 'q'), BsdSum(std::string(45, 'q')), {"Line count: 1"}},
    };
    for (const Case& c : cases) {
        BodyResult r = DecodeText(c.text);
        EXPECT_EQ(r.bytes, c.bytes) << c.what;
        EXPECT_EQ(r.sum, c.sum) << c.what;
        EXPECT_EQ(r.count, static_cast<long>(c.bytes.size())) << c.what;
        EXPECT_EQ(r.log, c.log) << c.what;
    }
}

TEST(BodyDecoder, CharactersDecodeByTheReadingRule)
{
    // Lower case reads like the codes 0x40 lower, bytes from 0x80 and the
    // control characters as 0, like the backquote.
    struct Case {
        std::string line, same;
    } cases[] = {
        {"#abcd\n", "#!\"#$\n"},
        {"#\x81\x01\xff`\n", "#````\n"},
        {"\x63" "86)C\n", "#86)C\n"},
    };
    for (const Case& c : cases) {
        BodyResult odd = DecodeText(c.line + "end\n");
        BodyResult plain = DecodeText(c.same + "end\n");
        EXPECT_EQ(odd.bytes, plain.bytes) << c.line;
        EXPECT_EQ(odd.bytes.size(), 3u) << c.line;
    }
}

TEST(BodyDecoder, GroupsPastTheLineReadAsZero)
{
    // "_" asks for 63 bytes, 21 groups; the line holds 12, the rest of the
    // room up to position 84 reads as NUL, value 0. Where zero is written as
    // a space that is a line whose blanks were stripped; where it is a
    // backquote the line lost characters, and says so.
    TestCheckSum = 1;
    std::string data = RandomBytes(36, 3);
    struct Case {
        bool backquote;
        Lines log;
    } cases[] = {
        {false, {"Line count: 1"}},
        {true, {"ERROR: lines 1-1 of name.bin do not agree with their length characters", "Line count: 1"}},
    };
    for (const Case& c : cases) {
        std::string line = "_" + UuLine(data, c.backquote).substr(1);
        BodyResult r = DecodeText(line + UuLine("", c.backquote) + "end\n");
        EXPECT_EQ(r.bytes, data + std::string(27, '\0'));
        EXPECT_EQ(r.log, c.log) << c.backquote;
        EXPECT_EQ(r.body.disagreeingRuns, c.backquote ? 1 : 0);
    }
}

TEST(BodyDecoder, LinesThatDisagreeWithTheirLengthAreNamed)
{
    // Written with checksum characters or without, in both ways of writing
    // zero; one line short of its groups, one with characters past them.
    TestCheckSum = 1;
    // Lines 2 and 3 end in three zero bytes: their last group is all zeros,
    // the characters a mailer strips in the space form.
    std::string d = RandomBytes(45 * 8, 13);
    for (int i : {87, 88, 89, 132, 133, 134})
        d[static_cast<size_t>(i)] = '\0';
    struct Case {
        const char* what;
        bool backquote;
        bool checksums;
        int cutLine;     // 0: none; this line loses its last group and checksum
        int longLine;    // 0: none; this line gets "XYZ" after its groups
        Lines log;
    } cases[] = {
        {"backquotes, no checksums, a short line", true, false, 3, 0,
         {"ERROR: lines 3-3 of name.bin do not agree with their length characters", "Line count: 8"}},
        {"backquotes, checksums, a short line", true, true, 3, 0,
         {"ERROR: lines 3-3 of name.bin do not agree with their length characters", "Line count: 8"}},
        {"spaces, stripped", false, false, 3, 0, {"Line count: 8"}},
        {"spaces, checksums, stripped", false, true, 3, 0, {"Line count: 8"}},
        {"a line running past its groups", false, false, 0, 5,
         {"ERROR: lines 5-5 of name.bin do not agree with their length characters", "Line count: 8"}},
        {"a short line and a long one make one run", true, false, 2, 3,
         {"ERROR: lines 2-3 of name.bin do not agree with their length characters", "Line count: 8"}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int n = 1; n <= 8; ++n) {
            std::string line = UuLine(d.substr(45 * (n - 1), 45), c.backquote);
            line.pop_back();
            if (c.checksums) {
                unsigned sum = 0;
                for (unsigned char b : d.substr(45 * (n - 1), 45))
                    sum += b;
                line += c.backquote ? CheckChar(sum & 63) : static_cast<char>(0x20 + (sum & 63));
            }
            if (n == c.cutLine)
                line.erase(57);
            if (n == c.longLine)
                line += "XYZ";
            text += line + "\n";
        }
        BodyResult r = DecodeText(text + UuLine("", c.backquote) + "end\n");
        EXPECT_EQ(r.log, c.log) << c.what;
        EXPECT_EQ(r.bytes, d) << c.what;
    }
}

TEST(BodyDecoder, ChecksumRunsAreReported)
{
    const std::string d = RandomBytes(45 * 10, 11);
    auto line = [&](int n, Check c) { return CheckedLine(d.substr(45 * (n - 1), 45), c); };
    std::string text = line(1, Check::Bytes) + line(2, Check::Wrong) + line(3, Check::None) +
                       line(4, Check::Bytes) + line(5, Check::Wrong) + line(6, Check::Wrong) +
                       line(7, Check::Chars) + line(8, Check::None) + line(9, Check::Wrong) +
                       line(10, Check::Wrong) + "`\r\nend\r\n";

    TestCheckSum = 1;
    BodyResult on = DecodeText(text);
    EXPECT_EQ(on.log, (Lines{"ERROR:Bad Checksum lines 2-3", "ERROR:Bad Checksum lines 5-6",
                             "ERROR:Bad Checksum lines 9-10", "Line count: 10"}));
    EXPECT_EQ(on.bytes, d);

    TestCheckSum = 0;
    BodyResult off = DecodeText(text);
    EXPECT_EQ(off.log, (Lines{"Line count: 10"}));
    EXPECT_EQ(off.bytes, d);
    TestCheckSum = 1;
}

TEST(BodyDecoder, ChecksumCountsFillerBytesAndOnlyGroupCharacters)
{
    TestCheckSum = 1;
    // One byte, 'a', in a group whose filler encodes 'b' and 'c': the bytes'
    // sum is 0x61 + 0x62 + 0x63; the characters' sum leaves out the length.
    struct Case {
        char check;
        Lines log;
    } cases[] = {
        {CheckChar((0x61 + 0x62 + 0x63) & 63), {"Line count: 1"}},
        {CheckChar(('8' + '6' + ')' + 'C') & 63), {"Line count: 1"}},
        {CheckChar(0x61 & 63), {"ERROR:Bad Checksum lines 1-1", "Line count: 1"}},
        {CheckChar(('!' + '8' + '6' + ')' + 'C') & 63), {"ERROR:Bad Checksum lines 1-1", "Line count: 1"}},
    };
    for (const Case& c : cases) {
        BodyResult r = DecodeText(std::string("!86)C") + c.check + "\n`\nend\n");
        EXPECT_EQ(r.log, c.log) << c.check;
        EXPECT_EQ(r.bytes, "a");
    }
}

TEST(BodyDecoder, HowTheBodyEnds)
{
    TestCheckSum = 1;
    const std::string full = UuLine(RandomBytes(45, 5));
    struct Case {
        const char* what;
        std::string text;
        Lines log;
        int endLine;
        std::string nextLine;
    } cases[] = {
        {"backquote line", full + "`\nend\n", {"Line count: 1"}, 0, "end\n"},
        {"space line, then the synthetic end", "#86)C\n \nend\nsize 3\n", {"Line count: 1"}, 0, "end"},
        // The end line stands where the zero-length line belongs: it ends the
        // body and is the section's end line, never five bytes of data.
        {"short line, end", "#86)C\nend\nsize 3\n", {"Line count: 1"}, 1, "size 3\n"},
        {"last line end without line feed", "#86)C\n \nend", {"Line count: 1"}, 0, "end"},
        {"input ends after data", full, {"ERROR: Input ended unexpectedly!"}, 0, "(none)"},
        {"held short line lost at the end", "#86)C\n", {"ERROR: Input ended unexpectedly!"}, 0, "(none)"},
    };
    for (const Case& c : cases) {
        BodyResult r = DecodeText(c.text);
        EXPECT_EQ(r.log, c.log) << c.what;
        EXPECT_EQ(r.endLine, c.endLine) << c.what;
        EXPECT_EQ(r.nextLine, c.nextLine) << c.what;
    }
    EXPECT_EQ(DecodeText("#86)C\nend\n").bytes, "abc");
}

TEST(BodyDecoder, LongEnoughEndLineIsData)
{
    // "e" asks for five bytes in two groups: a line of nine characters that
    // begins with "end" holds them.
    BodyResult r = DecodeText("endabcdef\nend\n");
    EXPECT_EQ(r.bytes.size(), 5u);
    EXPECT_EQ(r.log, (Lines{"Line count: 1"}));
    EXPECT_EQ(r.endLine, 1);
}

TEST(BodyDecoder, LastLineWithoutLineFeedHasNoChecksum)
{
    // A line cut off by the end of the input after its groups has no
    // checksum character: nothing is tested, whatever its sums are.
    TestCheckSum = 1;
    std::string line = UuLine(RandomBytes(45, 1));
    line.pop_back();
    BodyResult r = DecodeText(line);
    EXPECT_EQ(r.bytes, RandomBytes(45, 1));
    EXPECT_EQ(r.log, (Lines{"ERROR: Input ended unexpectedly!"}));
}

TEST(BodyDecoder, CountsPastSixteenBits)
{
    TestCheckSum = 1;
    const std::string line = UuLine(std::string(45, '\x5a'));
    std::string text;
    for (int i = 0; i < 65537; ++i)
        text += line;
    BodyResult r = DecodeText(text + "`\nend\n");
    EXPECT_EQ(r.log, (Lines{"Line count: 65537"}));
    EXPECT_EQ(r.count, 65537L * 45);
}

TEST(BodyDecoder, WriteErrorEndsTheBodyAtOnce)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += UuLine(RandomBytes(45, static_cast<unsigned>(i)));
    BodyResult r = DecodeText(text + "`\nend\n", 1000 * 45 + 10);
    EXPECT_EQ(r.log, (Lines{std::string("ERROR: error writing to name.bin: ") + strerror(ENOSPC)}));
    EXPECT_EQ(r.body.writeError, ENOSPC);
    EXPECT_EQ(r.endLine, 0);
    // The line that failed is counted, and nothing after it is read.
    EXPECT_EQ(r.count, 1001L * 45);
    EXPECT_EQ(r.stateAfter, ScanState::Body);
}

TEST(BodyDecoder, LinesAcrossTheInputBufferEdgeDecodeAlike)
{
    // Lines are decoded in place while they lie whole in the input buffer
    // (64 KiB) and copied otherwise; a run of odd lines is moved across the
    // buffer's edge one character at a time and must decode the same way
    // wherever it lies: as it does alone, at the start of the buffer.
    TestCheckSum = 0;
    std::string odd = "M";
    for (int i = 0; i < 60; ++i)
        odd += "ab\x81\x05 `~_"[i % 8];
    const Lines run = {
        UuLine(RandomBytes(45, 21)).insert(61, "\r"),
        odd + "\n",
        "M" + std::string(20, 'k') + "\n",
        CheckedLine(RandomBytes(45, 22), Check::Wrong),
        UuLine(RandomBytes(45, 23)).insert(61, "extra characters\r"),
        UuLine(RandomBytes(20, 24)),
    };
    std::string runText;
    for (const std::string& line : run)
        runText += line;
    const BodyResult alone = DecodeText(runText + "`\nend\n");
    ASSERT_EQ(alone.count, 5 * 45 + 20);
    // The lines whose bytes are known come out as they went in.
    EXPECT_EQ(alone.bytes.substr(0, 45), RandomBytes(45, 21));
    EXPECT_EQ(alone.bytes.substr(135), RandomBytes(45, 22) + RandomBytes(45, 23) + RandomBytes(20, 24));

    // Its short third line and its fifth, with characters past its groups,
    // do not agree with their lengths.
    auto runLog = [&](size_t before) {
        auto at = [&](size_t n) { return std::to_string(before + n); };
        return Lines{"ERROR: lines " + at(3) + "-" + at(3) + " of name.bin do not agree with their length characters",
                     "ERROR: lines " + at(5) + "-" + at(5) + " of name.bin do not agree with their length characters",
                     "Line count: " + at(run.size())};
    };
    EXPECT_EQ(alone.log, runLog(0));

    // Four leading lines with up to 16 blanks past their groups, then
    // 63-character lines: the run starts at every offset within 441 bytes
    // before the edge.
    const std::string filler = UuLine(RandomBytes(45, 25)).insert(61, "\r");
    for (int fillers = 1030; fillers < 1037; ++fillers) {
        for (int shift = 0; shift < 63; ++shift) {
            std::string text, bytes;
            for (int i = 0, left = shift; i < 4; ++i, left -= 16) {
                std::string extra(static_cast<size_t>(std::clamp(left, 0, 16)), ' ');
                text += UuLine(RandomBytes(45, 26 + i)).insert(61, extra);
                bytes += RandomBytes(45, 26 + i);
            }
            for (int i = 0; i < fillers; ++i) {
                text += filler;
                bytes += RandomBytes(45, 25);
            }
            BodyResult r = DecodeText(text + runText + "`\nend\n");
            ASSERT_EQ(r.bytes, bytes + alone.bytes) << fillers << " " << shift;
            EXPECT_EQ(r.sum, BsdSum(bytes + alone.bytes));
            EXPECT_EQ(r.log, runLog(4 + static_cast<size_t>(fillers)));
        }
    }
    TestCheckSum = 1;
}

TEST(BodyDecoder, OtherAlphabetsKeepEveryLineCheck)
{
    // The xxencoded alphabet, a table's, and a table that writes zero as a
    // space: the bytes, the sum and count, the checksum runs, and the lines
    // that do not agree with their lengths (stripped only where zero is a
    // space), as in the uuencoded alphabet.
    TestCheckSum = 1;
    const std::string odd = OddTable();
    std::string spaced = odd;
    spaced[0] = ' ';
    ALPHABET oddAlphabet, spacedAlphabet;
    ASSERT_TRUE(TableAlphabet(odd.data(), &oddAlphabet));
    ASSERT_TRUE(TableAlphabet(spaced.data(), &spacedAlphabet));
    const struct {
        const char* what;
        std::string chars;
        const ALPHABET* alphabet;
    } alphabets[] = {
        {"xx", XxChars, &XxAlphabet()},
        {"table", odd, &oddAlphabet},
        {"table, zero as a space", spaced, &spacedAlphabet},
    };
    // The last group of line 3 is all zeros, and its bytes' sum a multiple
    // of 64: stripped, it loses the group and its checksum character.
    std::string d = RandomBytes(45 * 4 + 10, 17);
    for (size_t i = 132; i < 135; ++i)
        d[i] = '\0';
    unsigned third = 0;
    for (size_t i = 90; i < 134; ++i)
        third += static_cast<unsigned char>(d[i]);
    d[131] = static_cast<char>(static_cast<unsigned char>(d[131]) + (64 - third % 64) % 64);
    auto chunk = [&](int n) { return d.substr(45 * static_cast<size_t>(n - 1), 45); };
    for (const auto& a : alphabets) {
        const std::string zero = AlphabetLine("", a.chars);
        auto line = [&](int n, Check c) { return CheckedLine(chunk(n), c, a.chars); };
        struct Case {
            const char* what;
            std::string text;
            std::string bytes;
            Lines log;
        } cases[] = {
            {"lines and their sums",
             line(1, Check::Bytes) + line(2, Check::Chars) + line(3, Check::None) + line(4, Check::Bytes) +
                 AlphabetLine(d.substr(180), a.chars) + zero + "end\n",
             d, {"Line count: 5"}},
            {"bad checksums", line(1, Check::Wrong) + line(2, Check::Bytes) + line(3, Check::Wrong) +
                 line(4, Check::Wrong) + zero + "end\n",
             d.substr(0, 180), {"ERROR:Bad Checksum lines 1-1", "ERROR:Bad Checksum lines 3-4", "Line count: 4"}},
            {"a line that lost its last group", line(1, Check::Bytes) + line(2, Check::Bytes) +
                 line(3, Check::Bytes).erase(57) + "\n" + zero + "end\n",
             d.substr(0, 135),
             a.chars[0] == ' ' ? Lines{"Line count: 3"}
                               : Lines{"ERROR: lines 3-3 of name.bin do not agree with their length characters",
                                       "Line count: 3"}},
            {"characters past the groups", line(1, Check::Bytes).insert(61, "XYZ") + zero + "end\n",
             d.substr(0, 45),
             {"ERROR: lines 1-1 of name.bin do not agree with their length characters", "Line count: 1"}},
        };
        for (const Case& c : cases) {
            BodyResult r = DecodeText(c.text, -1, a.alphabet);
            EXPECT_EQ(r.bytes, c.bytes) << a.what << ": " << c.what;
            EXPECT_EQ(r.sum, BsdSum(c.bytes)) << a.what << ": " << c.what;
            EXPECT_EQ(r.log, c.log) << a.what << ": " << c.what;
        }
    }
}

TEST(BodyDecoder, OtherAlphabetsReadWhatTheyDoNotHaveAsZero)
{
    // A full line is data whatever it holds; "M" reads as 24 in the
    // xxencoded alphabet, which the uuencoded reading would make 45.
    TestCheckSum = 0;
    const std::string zeros = "h" + std::string(60, '+') + "\n";
    for (const std::string& odd : {"h" + std::string(60, '`') + "\n", "h" + std::string(60, '\xE9') + "\n"}) {
        EXPECT_EQ(DecodeText(odd + "+\nend\n", -1, &XxAlphabet()).bytes, std::string(45, '\0'));
        EXPECT_EQ(DecodeText(odd + "+\nend\n", -1, &XxAlphabet()).bytes,
                  DecodeText(zeros + "+\nend\n", -1, &XxAlphabet()).bytes);
    }
    EXPECT_EQ(DecodeText("-M++\n+\nend\n", -1, &XxAlphabet()).bytes, std::string(1, '\x60'));
    TestCheckSum = 1;
}

TEST(BodyDecoder, OtherAlphabetsDecodeFullLinesInPlaceAndAcrossBufferEdges)
{
    // Full lines lie whole in the 64 KiB input buffer or across its edge,
    // with CR LF or LF: every one comes out as it went in.
    TestCheckSum = 1;
    ALPHABET oddAlphabet;
    ASSERT_TRUE(TableAlphabet(OddTable().data(), &oddAlphabet));
    const std::string bytes = RandomBytes(45 * 3000 + 7, 29);
    for (const auto& [chars, alphabet] :
         {std::pair{XxChars, &XxAlphabet()}, std::pair{OddTable(), static_cast<const ALPHABET*>(&oddAlphabet)}}) {
        std::string text;
        for (size_t i = 0; i < bytes.size(); i += 45) {
            std::string line = CheckedLine(bytes.substr(i, 45), Check::Bytes, chars);
            text += i % 90 ? line : line.erase(line.size() - 2, 1);
        }
        BodyResult r = DecodeText(text + AlphabetLine("", chars) + "end\n", -1, alphabet);
        EXPECT_EQ(r.bytes, bytes);
        EXPECT_EQ(r.sum, BsdSum(bytes));
        EXPECT_EQ(r.log, (Lines{"Line count: 3001"}));
    }
}

TEST(BodyDecoder, ATableBlockReadAsDataStillGivesTheNextSection)
{
    // Where "t" is the full line's length character, "table" is a data line,
    // taken in place like any; the table block it begins still gives the
    // alphabet of the begin line that cuts the body.
    TestCheckSum = 1;
    const std::string chars = TableWithFull('t');
    ALPHABET alphabet;
    ASSERT_TRUE(TableAlphabet(chars.data(), &alphabet));
    const std::string odd = OddTable();
    const std::string text = AlphabetLine(RandomBytes(45, 61), chars) + TableBlock(odd) + "begin 644 g\n" +
                             AlphabetBody(RandomBytes(100, 62), odd) + "end\n";
    BodyResult r = DecodeText(text, -1, &alphabet);
    EXPECT_EQ(r.nextLine, "begin 644 g\n");
    EXPECT_EQ(r.count, 90);
}

namespace {

TEST(BodyDecoder, TheSumHoldsWhereverTheBodyEndsOrAWriteFails)
{
    // Each line's bytes join the sum while the next line is decoded: bodies
    // of full lines, with and without a short last line, and write failures
    // (the failed line's bytes count) give the rule's sum.
    TestCheckSum = 1;
    struct Case {
        const char* what;
        int fullLines;
        size_t lastLine;  // the bytes of a short last line, 0 for none
        int failAt;       // the line whose write fails, 0 for none
    } cases[] = {
        {"a batch exactly", 64, 0, 0},
        {"a batch but a line, and a short one", 63, 44, 0},
        {"a batch and a short line", 64, 1, 0},
        {"a batch and a line", 65, 0, 0},
        {"two batches and a short line", 128, 20, 0},
        {"the last line of a batch fails", 200, 0, 64},
        {"the first line of a batch fails", 200, 0, 65},
        {"a short last line fails after a batch", 64, 7, 65},
    };
    for (const Case& c : cases) {
        std::string text, bytes, upToFailure;
        const int lines = c.fullLines + (c.lastLine ? 1 : 0);
        for (int n = 1; n <= lines; ++n) {
            const size_t size = n > c.fullLines ? c.lastLine : 45;
            // Runs of 0xFF carry the sum often.
            std::string chunk = n % 3 ? RandomBytes(size, static_cast<unsigned>(n)) : std::string(size, '\xFF');
            text += UuLine(chunk);
            bytes += chunk;
            if (n == c.failAt)
                upToFailure = bytes;
        }
        const long failAt = c.failAt ? static_cast<long>(upToFailure.size()) - 1 : -1;
        BodyResult r = DecodeText(text + "`\nend\n", failAt);
        if (c.failAt) {
            EXPECT_EQ(r.body.writeError, ENOSPC) << c.what;
            EXPECT_EQ(r.sum, BsdSum(upToFailure)) << c.what;
            EXPECT_EQ(r.count, static_cast<long>(upToFailure.size())) << c.what;
        } else {
            EXPECT_EQ(r.bytes, bytes) << c.what;
            EXPECT_EQ(r.sum, BsdSum(bytes)) << c.what;
        }
    }
}

TEST(BodyDecoder, RoomLentByTheOutputGivesWhatWritesGive)
{
    // Full lines are decoded straight into room the output lends while it
    // holds a line's stores, and written otherwise: bodies long enough to
    // cross the input buffer, with checksum runs, a short and a long line, a
    // missing end and the table alphabet's plain path, at rooms of every
    // shape and write failures at lines and room edges, give the same bytes,
    // sum, count, reports and end as plain writes.
    TestCheckSum = 1;
    const std::string xx = XxChars;
    std::string full, checked, odd, table;
    std::string fullBytes;
    for (int n = 1; n <= 3000; ++n) {
        const std::string chunk = n % 3 ? RandomBytes(45, static_cast<unsigned>(n)) : std::string(45, '\xFF');
        full += UuLine(chunk);
        fullBytes += chunk;
        checked += CheckedLine(chunk, n % 97 < 5 ? Check::Wrong : Check::Bytes);
        odd += n == 1500 ? UuLine(chunk.substr(0, 44)) : n == 2000 ? UuLine(chunk).insert(61, "xx") : UuLine(chunk);
        table += AlphabetLine(chunk, xx);
    }
    struct Case {
        const char* what;
        std::string text;
        const ALPHABET* alphabet;
    } cases[] = {
        {"full lines", full + "`\nend\n", nullptr},
        {"a short last line", full + UuLine(RandomBytes(7, 5)) + "`\nend\n", nullptr},
        {"checksum runs", checked + "`\nend\n", nullptr},
        {"a short line and a long one", odd + "`\nend\n", nullptr},
        {"no end", full, nullptr},
        {"the table alphabet", table + AlphabetLine("", xx) + "end\n", &XxAlphabet()},
    };
    const long failures[] = {-1, 0, 44, 45, 64 * 45 - 1, 64 * 45 + 20, 1000 * 45 + 10, 65536, 3000 * 45 - 1};
    const size_t rooms[] = {63, 64, 100, 128, 45 * 64 + 10, 4096 + 7, 65536, 1024 * 1024};
    for (const Case& c : cases) {
        for (long failAt : failures) {
            const BodyResult plain = DecodeText(c.text, failAt, c.alphabet);
            for (size_t room : rooms) {
                const BodyResult lent = DecodeText(c.text, failAt, c.alphabet, room);
                const std::string what = std::string(c.what) + ", failure at " + std::to_string(failAt) +
                                         ", room " + std::to_string(room);
                EXPECT_EQ(lent.bytes, plain.bytes) << what;
                EXPECT_EQ(lent.sum, plain.sum) << what;
                EXPECT_EQ(lent.count, plain.count) << what;
                EXPECT_EQ(lent.log, plain.log) << what;
                EXPECT_EQ(lent.body.writeError, plain.body.writeError) << what;
                EXPECT_EQ(lent.body.lines, plain.body.lines) << what;
                EXPECT_EQ(lent.endLine, plain.endLine) << what;
                EXPECT_EQ(lent.stateAfter, plain.stateAfter) << what;
                EXPECT_EQ(lent.nextLine, plain.nextLine) << what;
                // Before its first 64 bytes no room holds a line.
                EXPECT_EQ(lent.taken > 0, room >= 64 && (failAt < 0 || failAt >= 64)) << what;
            }
        }
    }
    const BodyResult whole = DecodeText(full + "`\nend\n", -1, nullptr, 65536);
    EXPECT_EQ(whole.bytes, fullBytes);
    EXPECT_EQ(whole.sum, BsdSum(fullBytes));
}

TEST(BodyDecoder, WithoutTheSumEverythingElseIsAlike)
{
    // Parts that are summed only when they join: the same bytes, count,
    // reports and end as the summed decode, with checksum runs, odd lines,
    // a short last line, lent room and write failures, and a sum of 0.
    TestCheckSum = 1;
    std::string checked, odd;
    for (int n = 1; n <= 300; ++n) {
        const std::string chunk = n % 3 ? RandomBytes(45, static_cast<unsigned>(n)) : std::string(45, '\xFF');
        checked += CheckedLine(chunk, n % 37 < 3 ? Check::Wrong : Check::Bytes);
        odd += n == 150 ? UuLine(chunk.substr(0, 44)) : n == 200 ? UuLine(chunk).insert(61, "xx") : UuLine(chunk);
    }
    const std::string texts[] = {checked + UuLine(RandomBytes(7, 5)) + "`\nend\n", odd + "`\nend\n", odd};
    for (const std::string& text : texts) {
        for (long failAt : {-1L, 0L, 64L * 45 - 1, 250L * 45 + 3}) {
            for (size_t room : {size_t{0}, size_t{100}, size_t{4096 + 7}}) {
                const BodyResult summed = DecodeText(text, failAt, nullptr, room);
                const BodyResult plain = DecodeText(text, failAt, nullptr, room, false);
                const std::string what = text.substr(0, 20) + ", failure at " + std::to_string(failAt) + ", room " +
                                         std::to_string(room);
                EXPECT_EQ(plain.bytes, summed.bytes) << what;
                EXPECT_EQ(plain.sum, 0u) << what;
                if (summed.count > 0) {
                    EXPECT_NE(summed.sum, 0u) << what;
                }
                EXPECT_EQ(plain.count, summed.count) << what;
                EXPECT_EQ(plain.log, summed.log) << what;
                EXPECT_EQ(plain.body.writeError, summed.body.writeError) << what;
                EXPECT_EQ(plain.body.lines, summed.body.lines) << what;
                EXPECT_EQ(plain.body.badChecksumRuns, summed.body.badChecksumRuns) << what;
                EXPECT_EQ(plain.endLine, summed.endLine) << what;
                EXPECT_EQ(plain.stateAfter, summed.stateAfter) << what;
                EXPECT_EQ(plain.nextLine, summed.nextLine) << what;
            }
        }
    }
}

}  // namespace

namespace {

// What one decode of a body gives on one way of decoding its lines.
struct PathRun {
    BODYRESULT body;
    std::string bytes;
    Lines log;
    ScanState stateAfter;
    unsigned long lineAfter;  // the input line the reader stands at after the body
    std::string nextLine;
    long yields;
};

// The listener of a stop asked for once the reader has read the given
// input line.
class STOPATLINE : public RECORDER {
public:
    explicit STOPATLINE(unsigned long line) : line_(line) {}
    bool StopRequested() override { return reader && line_ && reader->LineNumber() >= line_; }
    const LINEREADER* reader = nullptr;

private:
    unsigned long line_;
};

struct PathInput {
    std::string text;
    const ALPHABET* alphabet = nullptr;
    size_t chunk = 64 * 1024;
    size_t lend = 0;
    std::vector<FENCE> fences;
    unsigned long stopAt = 0;
};

PathRun DecodeOn(LinePath path, bool summed, const PathInput& in)
{
    STRINGSOURCE source(in.text, in.chunk);
    LINEREADER reader(source);
    reader.SetFences(in.fences);
    STOPATLINE listener(in.stopAt);
    listener.reader = &reader;
    SECTIONSCANNER scanner(reader, listener);
    STRINGSINK output;
    output.Lend(in.lend);
    scanner.SetState(ScanState::Body);
    if (in.alphabet)
        scanner.SetAlphabet(*in.alphabet);
    PathRun r;
    r.body = DecodeBodyOn(path, summed, scanner, output, "name.bin", TestCheckSum, listener, 0x1234);
    r.bytes = output.bytes;
    r.log = listener.log;
    r.stateAfter = scanner.State();
    r.lineAfter = reader.LineNumber();
    r.yields = listener.yields;
    char line[ScanLineSize];
    r.nextLine = scanner.Next(line, ScanLineSize) != ScanResult::NoLine ? line : "(none)";
    return r;
}

std::string FullLines(int count, unsigned seed)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += UuLine(RandomBytes(45, seed + static_cast<unsigned>(i)));
    return text;
}

}  // namespace

TEST(BodyDecoder, RunsOfFullLinesGiveWhatLineByLineGives)
{
    // Runs of full lines are taken from the input buffer at once: bodies
    // whose runs are broken by every kind of line, cut by buffer edges and
    // by the end of the input, with lent room of several sizes, give on
    // every path, summed and not, the bytes, results, reports, input line
    // numbers and the scanner's state of the line-by-line plain decode.
    TestCheckSum = 1;
    const std::string run = FullLines(700, 100);
    const std::string xx = XxChars;
    std::string xxRun;
    for (int i = 0; i < 300; ++i)
        xxRun += AlphabetLine(RandomBytes(45, 900 + static_cast<unsigned>(i)), xx);
    std::string outside = UuLine(RandomBytes(45, 7));
    std::string outsideXx = AlphabetLine(RandomBytes(45, 8), xx);
    std::string checkedRun;
    for (int i = 0; i < 400; ++i)
        checkedRun += CheckedLine(RandomBytes(45, 300 + static_cast<unsigned>(i)),
                                  i >= 150 && i < 153 ? Check::Wrong : i % 2 ? Check::Chars : Check::Bytes);
    std::string spaceChecked = UuLine(RandomBytes(45, 9));
    spaceChecked.insert(61, " ");
    std::string foreignChecked = UuLine(RandomBytes(45, 10));
    foreignChecked.insert(61, "a");
    std::string damaged = UuLine(RandomBytes(45, 11));
    damaged[30] = '\x81';
    // A line that runs past a piece (79 characters): its rest, a full line
    // of its own shape, starts in the middle of an input line.
    const std::string overPiece = "M" + std::string(78, '!') + UuLine(RandomBytes(45, 12));
    const std::string end = "`\nend\n";
    struct Case {
        const char* what;
        std::string text;
        const ALPHABET* alphabet;
    } cases[] = {
        {"plain full lines", run + end, nullptr},
        {"a short line", run + UuLine(RandomBytes(44, 1)) + run + end, nullptr},
        {"a short last line", run + UuLine(RandomBytes(20, 2)) + end, nullptr},
        // The run's backquotes tell how the section writes zero, which the
        // end of the input does not.
        {"a short line, no zero-length line", run + UuLine(RandomBytes(45, 17)).erase(50) + "\n" + run, nullptr},
        {"a long line", run + UuLine(RandomBytes(45, 3)).insert(61, "xy") + run + end, nullptr},
        {"blanks past the groups", run + UuLine(RandomBytes(45, 4)).insert(61, "  ") + run + end, nullptr},
        {"a character outside the alphabet",
         run + outside.replace(20, 1, "a") + run + outside.replace(40, 1, "\x81") + run +
             outside.replace(60, 1, std::string(1, '\0')) + run + end,
         nullptr},
        {"a tab among the groups", run + UuLine(RandomBytes(45, 5)).replace(33, 1, "\t") + run + end, nullptr},
        {"a CR LF line among LF lines", run + UuLine(RandomBytes(45, 6)).insert(61, "\r") + run + end, nullptr},
        {"checksums, a bad run in the middle", checkedRun + end, nullptr},
        {"a blank where the checksum stands", run + spaceChecked + run + end, nullptr},
        {"a checksum character outside the alphabet", run + foreignChecked + run + end, nullptr},
        {"damaged text between parts", run + "\nSubject: part 2\n" + damaged + "\n" + run + end, nullptr},
        {"a line past a piece", run + overPiece + run + "\nSubject: x\n" + damaged + run + end, nullptr},
        {"the end of the input, no zero-length line", run, nullptr},
        {"the end of the input without a line feed", run + UuLine(RandomBytes(45, 13)).substr(0, 61), nullptr},
        {"an end line", run + "end\n", nullptr},
        {"a begin line cuts the body", run + "begin 644 next\n" + UuBody(RandomBytes(100, 14)) + "end\n", nullptr},
        {"a table block and a begin line cut the body",
         run + TableBlock(OddTable()) + "begin 644 g\n" + AlphabetBody(RandomBytes(100, 15), OddTable()) + "end\n",
         nullptr},
        {"the xxencoded alphabet", xxRun + AlphabetLine(RandomBytes(30, 16), xx) + xxRun + AlphabetLine("", xx) +
                                       "end\n",
         &XxAlphabet()},
        {"a character outside the xxencoded alphabet",
         xxRun + outsideXx.replace(10, 1, "!") + xxRun + AlphabetLine("", xx) + "end\n", &XxAlphabet()},
    };
    const LinePath paths[] = {LinePath::Vector, LinePath::PlainRuns, LinePath::VectorRuns};
    for (const Case& c : cases) {
        for (size_t chunk : {size_t{64 * 1024}, size_t{4096 + 3}, size_t{100}}) {
            for (size_t lend : {size_t{0}, size_t{100}, size_t{4096 + 7}}) {
                PathInput in{c.text, c.alphabet, chunk, lend, {}, 0};
                for (bool summed : {true, false}) {
                    const PathRun plain = DecodeOn(LinePath::Plain, summed, in);
                    for (LinePath path : paths) {
                        if (!LinePathAvailable(path))
                            continue;
                        const PathRun r = DecodeOn(path, summed, in);
                        const std::string what = std::string(c.what) + ", chunk " + std::to_string(chunk) +
                                                 ", room " + std::to_string(lend) + ", path " +
                                                 std::to_string(static_cast<int>(path)) + (summed ? ", summed" : "");
                        ASSERT_EQ(r.bytes, plain.bytes) << what;
                        EXPECT_EQ(r.body.sum, plain.body.sum) << what;
                        EXPECT_EQ(r.body.byteCount, plain.body.byteCount) << what;
                        EXPECT_EQ(r.body.lines, plain.body.lines) << what;
                        EXPECT_EQ(r.body.badChecksumRuns, plain.body.badChecksumRuns) << what;
                        EXPECT_EQ(r.body.disagreeingRuns, plain.body.disagreeingRuns) << what;
                        EXPECT_EQ(r.body.endLine, plain.body.endLine) << what;
                        EXPECT_EQ(r.log, plain.log) << what;
                        EXPECT_EQ(r.stateAfter, plain.stateAfter) << what;
                        EXPECT_EQ(r.lineAfter, plain.lineAfter) << what;
                        EXPECT_EQ(r.nextLine, plain.nextLine) << what;
                    }
                }
            }
        }
    }
    // The plain decode itself: the checksum run and the damaged line are
    // named where they stand.
    PathInput checks{checkedRun + end, nullptr, 64 * 1024, 0, {}, 0};
    EXPECT_EQ(DecodeOn(LinePath::Plain, true, checks).log,
              (Lines{"ERROR:Bad Checksum lines 151-153", "Line count: 400"}));
    PathInput skipped{run + "\nSubject: part 2\n" + damaged + "\n" + run + end, nullptr, 64 * 1024, 0, {}, 0};
    EXPECT_EQ(DecodeOn(LinePath::VectorRuns, true, skipped).log,
              (Lines{"ERROR: name.bin may be missing data: line 703 between parts was skipped", "Line count: 1400"}));
}

TEST(BodyDecoder, RunsStopAtFencesAndAtTheUsersStop)
{
    // A fence of the mail reader that starts like a full line ends the
    // input at its line, runs or not; a stop asked for in the middle of a
    // run acts within 1024 lines, with nothing reported, and the window is
    // yielded to at least every 1024 lines.
    TestCheckSum = 1;
    const std::string run = FullLines(3000, 500);
    const std::string fenced = run.substr(0, 62 * 1000) + "Mfence\n" + run.substr(62 * 1000);
    for (LinePath path : {LinePath::Plain, LinePath::Vector, LinePath::PlainRuns, LinePath::VectorRuns}) {
        if (!LinePathAvailable(path))
            continue;
        const std::string what = "path " + std::to_string(static_cast<int>(path));
        PathInput atFence{fenced, nullptr, 64 * 1024, 4096, {FENCE{"Mfence", false}}, 0};
        const PathRun f = DecodeOn(path, true, atFence);
        EXPECT_EQ(f.body.lines, 1000u) << what;
        EXPECT_EQ(f.bytes.size(), 1000u * 45) << what;
        EXPECT_EQ(f.log, (Lines{"ERROR: Input ended unexpectedly!"})) << what;

        PathInput whole{run + "`\nend\n", nullptr, 64 * 1024, 4096, {}, 0};
        const PathRun all = DecodeOn(path, true, whole);
        EXPECT_EQ(all.log, (Lines{"Line count: 3000"})) << what;
        EXPECT_GE(all.yields, 3) << what;

        for (bool summed : {true, false}) {
            PathInput stopped{run + "`\nend\n", nullptr, 64 * 1024, 4096, {}, 1500};
            const PathRun s = DecodeOn(path, summed, stopped);
            EXPECT_TRUE(s.log.empty()) << what;
            EXPECT_GE(s.body.lines, 1499u) << what;
            EXPECT_LE(s.body.lines, 1500u + 1024) << what;
            EXPECT_LT(s.body.lines, 3000u) << what;
        }
    }
}
