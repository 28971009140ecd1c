// yEnc sections in a decode: each seen as the whole log, the reports, the
// result and the files, for single-part files, the parts of a file in any
// order, and every check the format carries.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/output.h"
#include "yenctext.h"

namespace {

using Lines = std::vector<std::string>;

// Every byte value, then text: 300 bytes, three parts of 100.
std::string FileBytes()
{
    // 256 byte values and the 32 characters of the text make 288, so the resize to 300 appends 12
    // dots. The expected sizes and ranges below depend on exactly 300.
    std::string bytes;
    // The counter is an int because a char could not reach 256 and the loop would not end. Running
    // through all the values also brings in the ones yEnc has to escape.
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    bytes += "The parts of a yEnc file, joined";
    bytes.resize(300, '.');
    return bytes;
}

// CRC of all 300 bytes, as the joined file must have it. The CRC of one part is worked out
// separately from its own 100 bytes, and the two must not be mixed up in the expected lines.
const std::string Crc = Hex8(DraftCrc32(FileBytes()));

// Builds one 100-byte section of joined.bin. Part numbers start at 1 and stop at 3, since 0 would
// wrap the unsigned arithmetic and 4 would lie past the 300 bytes. A total of 0 stands for a
// header without total=, while a total above 3 announces parts that do not exist.
std::string Part(unsigned part, unsigned total = 3)
{
    // yEnc ranges count from 1 and include both ends: part 2 gives 200 - 99 = 101 to 200.
    return YencPart("joined.bin", FileBytes(), part, total, 100 * part - 99, 100 * part);
}

// The log of a part that passed its checks.
Lines PartLines(unsigned part, bool withTotal = true)
{
    const std::string range = std::to_string(100 * part - 99) + "-" + std::to_string(100 * part);
    // The string offset counts from 0 where the range counts from 1, so part 2 starts at offset
    // 100 here but at byte 101 in the log line.
    const std::string bytes = FileBytes().substr(100 * part - 100, 100);
    // The separator line " " is left out, because the first part follows a "Creating" line and the
    // later ones need the separator from the caller. The total is fixed at 3, so tests with
    // another total spell out their lines.
    return {withTotal ? "yEnc part " + std::to_string(part) + " of 3 of joined.bin: bytes " + range
                      : "yEnc part " + std::to_string(part) + " of joined.bin: bytes " + range,
            "Line count: 1", "Size check matched 100 bytes.",
            "Part CRC check matched " + Hex8(DraftCrc32(bytes)) + "."};
}

// The closing lines of a file whose 300 bytes all arrived. Unlike PartLines it brings its own " "
// separator, so callers append it straight after the last part.
Lines Joined(size_t parts = 3)
{
    return {" ", "yEnc file joined.bin: " + std::to_string(parts) + " parts joined", "Size check matched 300 bytes.",
            "CRC check matched " + Crc + "."};
}

// Lets the expected logs be written as sums. A bare braced list cannot be an operand of +, which
// is why the tests spell out Lines{...}. The left side is taken by value, so the operands stay
// unchanged.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The report that goes with an "ERROR: " line: the same text without that prefix, filed under the
// input's path and not the output's.
FAILURE Damaged(const std::string& file, const std::string& reason)
{
    return {FailureKind::Damaged, file, 0, reason};
}

}  // namespace

// Mail headers, text and a signature surround the section, and none of them may leave a trace in
// the log or the file.
TEST_F(DecodeTest, SinglePartFileAmongTheLinesOfAPosting)
{
    Settings.OutDir = Folder("out");
    const std::string bytes = FileBytes();
    const std::string in = Input("From: someone\r\nSubject: a file\r\n\r\nHere it is.\r\n" +
                                 YencSingle("Caf\xe9 menu.pdf", bytes) + "-- \r\nsignature\r\n", "post.ntx");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    // The header carries the name with the single byte E9. The log and the file system must show
    // the same letter as the UTF-8 pair C3 A9.
    const std::string name = "Caf\xc3\xa9 menu.pdf";
    // The line count of 3 comes from 300 bytes at 128 to a line: 128 + 128 + 44.
    EXPECT_EQ(host.log, Processing(in,
                                   {" ", "Creating " + name + " as " + Settings.OutDir + name,
                                    "yEnc file " + name + ": 300 bytes", "Line count: 3",
                                    "Size check matched 300 bytes.", "CRC check matched " + Crc + "."},
                                   1));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + name), bytes);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(host.written, std::vector<std::string>{Settings.OutDir + name});
}

// Damages one field of a three-byte file per row. A wrong or absent size makes the file
// Incomplete, a wrong CRC gives BadChecksums, and a missing CRC is only mentioned in the log. The
// bytes are written in all these cases.
TEST_F(DecodeTest, SinglePartChecks)
{
    const std::string abc = "abc";
    const std::string crc = Hex8(DraftCrc32(abc));
    const std::string body = YencLines(abc);
    const std::string header = "=ybegin line=128 size=3 name=f.bin\r\n";
    // One row is one variant of the section. The size rows show that the CRC is still compared
    // after a size error. The pcrc32 row gives seven digits, 1234567, and expects them padded to
    // eight in the message, 01234567. The row with testCheckSum 0 has a wrong CRC and still ends
    // Complete, without a CRC line.
    struct Case {
        const char* what;
        std::string text;
        int testCheckSum;
        DecodeResult result;
        Lines lines;  // after "Creating"
        // Why the file is partial, when it is.
        std::string incomplete{};
    } cases[] = {
        {"=ybegin size", "=ybegin line=128 size=4 name=f.bin\r\n" + body + "=yend size=3 crc32=" + crc + "\r\n", 1,
         DecodeResult::Incomplete,
         {"yEnc file f.bin: 4 bytes", "Line count: 1",
          "ERROR: f.bin should have been 4 bytes long by its =ybegin line but was 3.",
          "CRC check matched " + crc + "."},
         "f.bin should have been 4 bytes long by its =ybegin line but was 3."},
        {"=yend size", header + body + "=yend size=2 crc32=" + crc + "\r\n", 1, DecodeResult::Incomplete,
         {"yEnc file f.bin: 3 bytes", "Line count: 1",
          "ERROR: f.bin should have been 2 bytes long by its =yend line but was 3.", "CRC check matched " + crc + "."},
         "f.bin should have been 2 bytes long by its =yend line but was 3."},
        {"no size", "=ybegin line=128 name=f.bin\r\n" + body + "=yend size=3 crc32=" + crc + "\r\n", 1,
         DecodeResult::Incomplete,
         {"yEnc file f.bin", "Line count: 1", "ERROR: the =ybegin line of f.bin gives no size",
          "CRC check matched " + crc + "."},
         "the =ybegin line of f.bin gives no size"},
        {"crc32", header + body + "=yend size=3 crc32=12345678\r\n", 1, DecodeResult::BadChecksums,
         {"yEnc file f.bin: 3 bytes", "Line count: 1", "Size check matched 3 bytes.",
          "ERROR: f.bin has CRC " + crc + " but its =yend line says crc32=12345678"}},
        {"pcrc32", header + body + "=yend size=3 pcrc32=1234567\r\n", 1, DecodeResult::BadChecksums,
         {"yEnc file f.bin: 3 bytes", "Line count: 1", "Size check matched 3 bytes.",
          "ERROR: f.bin has CRC " + crc + " but its =yend line says pcrc32=01234567"}},
        {"crc32, not tested", header + body + "=yend size=3 crc32=12345678\r\n", 0, DecodeResult::Complete,
         {"yEnc file f.bin: 3 bytes", "Line count: 1", "Size check matched 3 bytes."}},
        {"both CRCs", header + body + "=yend size=3 pcrc32=" + crc + " crc32=" + crc + "\r\n", 1,
         DecodeResult::Complete,
         {"yEnc file f.bin: 3 bytes", "Line count: 1", "Size check matched 3 bytes.",
          "CRC check matched " + crc + "."}},
        {"no CRC", header + body + "=yend size=3\r\n", 1, DecodeResult::Complete,
         {"yEnc file f.bin: 3 bytes", "Line count: 1", "Size check matched 3 bytes.",
          "CRC check not done. No crc32 in input file."}},
    };
    // What the uuencoded file behind the yEnc section must log. It proves that decoding goes on
    // after a damaged section. The "Creating" line is missing here because its path changes with
    // the row.
    const Lines next = {" ", "Line count: 1", "Size check matched 3 bytes.", "sums: 16556 1 3"};
    for (const Case& c : cases) {
        // A folder per row, so that an f.bin left by an earlier row cannot satisfy the check of
        // the contents.
        Settings.OutDir = Folder(c.what);
        Settings.TestCheckSum = c.testCheckSum;
        const std::string in = Input(c.text + "after\r\n" + UuSection("next.txt", "abc"));
        // Hides the fixture's host, so that the log and the failures start empty for each row.
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
        Lines uu = next;
        // The order of the two inserts matters. "Creating" goes in at index 1, behind the
        // separator, and then the line about the partial file goes in front of both. The other way
        // round, "Creating" would land between that line and the separator.
        uu.insert(uu.begin() + 1, "Creating next.txt as " + Settings.OutDir + "next.txt");
        if (!c.incomplete.empty())
            uu.insert(uu.begin(), Incomplete(Settings.OutDir + "f.bin", c.incomplete));
        // The count of 2 takes in f.bin even when it is partial.
        EXPECT_EQ(host.log, Processing(in, Lines{" ", "Creating f.bin as " + Settings.OutDir + "f.bin"} + c.lines + uu,
                                       2))
            << c.what;
        // The expected reports are read off the expected log: rfind at position 0 tests for the
        // prefix, and substr(7) cuts off "ERROR: ", which is 7 characters long. The line about the
        // partial file is not in c.lines, so it asks for no second report.
        std::vector<FAILURE> failures;
        for (const std::string& line : c.lines)
            if (line.rfind("ERROR: ", 0) == 0)
                failures.push_back(Damaged(in, line.substr(7)));
        EXPECT_EQ(host.failures, failures) << c.what;
        // Every byte is kept, under the file's name.
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "f.bin"), abc) << c.what;
    }
    Settings.TestCheckSum = 1;

    // A body without its trailer runs to the end of the input: a partial file.
    Settings.OutDir = Folder("no trailer");
    const std::string in = Input(header + body);
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    // Without a trailer there is nothing to check against, so no line count, size or CRC line may
    // appear. The same reason turns up three times: as the error, in the line about the partial
    // file, and in the report.
    EXPECT_EQ(host.log, Processing(in,
                                   {" ", "Creating f.bin as " + Settings.OutDir + "f.bin", "yEnc file f.bin: 3 bytes",
                                    "ERROR: no =yend line for f.bin",
                                    Incomplete(Settings.OutDir + "f.bin", "no =yend line for f.bin")},
                                   1));
    EXPECT_EQ(host.failures, std::vector<FAILURE>{Damaged(in, "no =yend line for f.bin")});
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "f.bin"), abc);
}

// The file is created when its first section arrives, here part 3, and it is closed after the last
// one. The parts have to be written at their own offsets for the result to match.
TEST_F(DecodeTest, PartsJoinInAnyOrder)
{
    // With total= or without it (older encoders): the ranges and size= join them.
    for (bool withTotal : {true, false}) {
        Settings.OutDir = Folder(withTotal ? "total" : "no-total");
        // With 0 the header has no total=, and the log then says "part 3 of joined.bin" without
        // "of 3".
        const unsigned total = withTotal ? 3 : 0;
        const std::string in = Input(Part(3, total) + "Subject: part 1\r\n\r\n" + Part(1, total) + "\r\n" +
                                     Part(2, total) + "after the file\r\n");
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete) << withTotal;
        // One "Creating" line serves all three sections. Later parts start with just the
        // separator, and the text between them adds no lines.
        Lines sections = Lines{" ", "Creating joined.bin as " + Settings.OutDir + "joined.bin"} +
                         PartLines(3, withTotal) + Lines{" "} + PartLines(1, withTotal) + Lines{" "} +
                         PartLines(2, withTotal) + Joined();
        EXPECT_EQ(host.log, Processing(in, sections, 1)) << withTotal;
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "joined.bin"), FileBytes()) << withTotal;
        EXPECT_TRUE(host.failures.empty()) << withTotal;
    }
}

// What happens when the parts do not tile the file exactly. The first copy of a range wins, a
// range that partly overlaps is refused whole, and a file with any such error is Incomplete even
// if its bytes turn out right.
TEST_F(DecodeTest, CopiesOverlapsAndMissingParts)
{
    const std::string file = FileBytes();
    // 111 bytes, of which 90 to 100 repeat the end of part 1. They agree with it, yet the part is
    // refused for its range, which leaves 101-200 missing.
    const std::string overlapping = YencPart("joined.bin", file, 2, 3, 90, 200);
    // The same range as the real part 2 but filled with x, so the contents are all that tells the
    // copies apart.
    const std::string wrongCopy = YencPart("joined.bin", std::string(300, 'x'), 2, 3, 101, 200);
    struct Case {
        const char* what;
        std::string text;
        DecodeResult result;
        Lines lines;
        // The reports expected, in log order and without the "ERROR: " prefix.
        std::vector<std::string> errors;
        // The file as left on disk. A hole between two parts reads as zero bytes: with part 2
        // missing, 100 bytes, 100 zeros, 100 bytes. Missing bytes at the end are not filled in, so
        // part 1 alone leaves a file of 100 bytes.
        std::string bytes;
        // Why the file is partial, when it is.
        std::string incomplete{};
    } cases[] = {
        {"a copy that agrees", Part(1) + Part(2) + Part(2) + Part(3), DecodeResult::Complete,
         PartLines(1) + Lines{" "} + PartLines(2) +
             Lines{" ", "yEnc part 2 of 3 of joined.bin: bytes 101-200",
                   "Part 2 of joined.bin was decoded before; this copy is the same.", " "} +
             PartLines(3) + Joined(),
         {}, file},
        {"a copy that disagrees", Part(1) + Part(2) + wrongCopy + Part(3), DecodeResult::Incomplete,
         PartLines(1) + Lines{" "} + PartLines(2) +
             Lines{" ", "yEnc part 2 of 3 of joined.bin: bytes 101-200",
                   "ERROR: part 2 of joined.bin: bytes 101-200 disagree with an earlier copy", " "} +
             PartLines(3) + Joined(),
         {"part 2 of joined.bin: bytes 101-200 disagree with an earlier copy"}, file,
         "part 2 of joined.bin: bytes 101-200 disagree with an earlier copy"},
        {"overlapping ranges", Part(1) + overlapping + Part(3), DecodeResult::Incomplete,
         PartLines(1) + Lines{" ", "yEnc part 2 of 3 of joined.bin: bytes 90-200",
                              "ERROR: part 2 of joined.bin: bytes 90-200 overlap part 1", " "} +
             PartLines(3) +
             Lines{" ", "yEnc file joined.bin: 2 parts joined", "ERROR: joined.bin is missing bytes 101-200",
                   "ERROR: joined.bin is missing part 2 of 3"},
         {"part 2 of joined.bin: bytes 90-200 overlap part 1", "joined.bin is missing bytes 101-200",
          "joined.bin is missing part 2 of 3"},
         file.substr(0, 100) + std::string(100, '\0') + file.substr(200),
         "part 2 of joined.bin: bytes 90-200 overlap part 1"},
        {"a missing part", Part(3) + Part(1), DecodeResult::Incomplete,
         PartLines(3) + Lines{" "} + PartLines(1) +
             Lines{" ", "yEnc file joined.bin: 2 parts joined", "ERROR: joined.bin is missing bytes 101-200",
                   "ERROR: joined.bin is missing part 2 of 3"},
         {"joined.bin is missing bytes 101-200", "joined.bin is missing part 2 of 3"},
         file.substr(0, 100) + std::string(100, '\0') + file.substr(200), "joined.bin is missing part 2 of 3"},
        {"the last parts missing", Part(1, 4), DecodeResult::Incomplete,
         Lines{"yEnc part 1 of 4 of joined.bin: bytes 1-100", "Line count: 1", "Size check matched 100 bytes.",
               "Part CRC check matched " + Hex8(DraftCrc32(file.substr(0, 100))) + "."} +
             Lines{" ", "yEnc file joined.bin: 1 part joined", "ERROR: joined.bin is missing bytes 101-300",
                   "ERROR: joined.bin is missing parts 2, 3, 4 of 4",
                   "ERROR: joined.bin should have been 300 bytes long but its parts join to 100."},
         {"joined.bin is missing bytes 101-300", "joined.bin is missing parts 2, 3, 4 of 4",
          "joined.bin should have been 300 bytes long but its parts join to 100."},
         file.substr(0, 100), "joined.bin is missing parts 2, 3, 4 of 4"},
    };
    for (const Case& c : cases) {
        Settings.OutDir = Folder(c.what);
        const std::string in = Input(c.text);
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
        Lines sections = Lines{" ", "Creating joined.bin as " + Settings.OutDir + "joined.bin"} + c.lines;
        // The line about the partial file comes last, after the whole-file checks, and names one
        // reason even where several errors were logged. A missing part is named there rather than
        // the missing byte range.
        if (!c.incomplete.empty())
            sections.push_back(Incomplete(Settings.OutDir + "joined.bin", c.incomplete));
        EXPECT_EQ(host.log, Processing(in, sections, 1)) << c.what;
        std::vector<FAILURE> failures;
        for (const std::string& error : c.errors)
            failures.push_back(Damaged(in, error));
        EXPECT_EQ(host.failures, failures) << c.what;
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "joined.bin"), c.bytes) << c.what;
    }
}

// Parts 1 and 3 are sound and part 2 is damaged in one way per row. This shows which faults spoil
// just the part, which reach the whole file, and which make the decoder leave the part out.
TEST_F(DecodeTest, PartChecks)
{
    const std::string file = FileBytes();
    const std::string part2 = file.substr(100, 100);
    const std::string crc2 = Hex8(DraftCrc32(part2));
    const std::string ypart = "=ypart begin=101 end=200\r\n";
    // Puts part 2 together by hand, so that its range line, its bytes and its trailer can
    // contradict one another. An empty range or trailer leaves that line out.
    auto part2With = [&](const std::string& range, const std::string& bytes, const std::string& trailer) {
        return "=ybegin part=2 total=3 line=128 size=300 name=joined.bin\r\n" + range + YencLines(bytes) + trailer;
    };
    std::string flipped = part2;
    // Turns the byte 107 into 106. The length stays 100, so the size checks pass and both the
    // part's CRC and the whole file's CRC have to catch it.
    flipped[7] ^= 1;
    const std::string kind = "yEnc part 2 of 3 of joined.bin: bytes 101-200";
    const std::string joined = "yEnc file joined.bin: 3 parts joined";
    // For the rows where part 2 cannot be placed, having no range or one that ends at 301 in a
    // file of 300 bytes. Its bytes are dropped and the file is closed with two parts.
    const Lines twoJoined = {"yEnc file joined.bin: 2 parts joined", "ERROR: joined.bin is missing bytes 101-200",
                             "ERROR: joined.bin is missing part 2 of 3"};
    // A part with a wrong number or no trailer is still joined, and the whole file's CRC matches,
    // but the result stays Incomplete. Those rows give no crc32= in part 2, so the value compared
    // comes from another part's trailer. The short part has 99 bytes for 101-200, which leaves
    // just byte 200 missing. After a wrong length no CRC line is expected for the part.
    struct Case {
        const char* what;
        std::string part2;
        DecodeResult result;
        Lines part;  // part 2's lines
        Lines whole;  // the whole file's
        // Why the file is partial, when it is.
        std::string incomplete{};
    } cases[] = {
        {"a wrong pcrc32", part2With(ypart, part2, "=yend size=100 part=2 pcrc32=00000001 crc32=" + Crc + "\r\n"),
         DecodeResult::BadChecksums,
         {kind, "Line count: 1", "Size check matched 100 bytes.",
          "ERROR: part 2 of joined.bin has CRC " + crc2 + " but its =yend line says pcrc32=00000001"},
         {joined, "Size check matched 300 bytes.", "CRC check matched " + Crc + "."}},
        {"a changed byte",
         part2With(ypart, flipped, "=yend size=100 part=2 pcrc32=" + crc2 + " crc32=" + Crc + "\r\n"),
         DecodeResult::BadChecksums,
         {kind, "Line count: 1", "Size check matched 100 bytes.",
          "ERROR: part 2 of joined.bin has CRC " + Hex8(DraftCrc32(flipped)) + " but its =yend line says pcrc32=" +
              crc2},
         {joined, "Size check matched 300 bytes.",
          "ERROR: joined.bin has CRC " + Hex8(DraftCrc32(file.substr(0, 100) + flipped + file.substr(200))) +
              " but its =yend line says crc32=" + Crc}},
        {"a short part", part2With(ypart, part2.substr(0, 99), "=yend size=99 part=2 pcrc32=" + crc2 + "\r\n"),
         DecodeResult::Incomplete,
         {kind, "Line count: 1",
          "ERROR: part 2 of joined.bin should have been 100 bytes long by its =ypart line but was 99."},
         {joined, "ERROR: joined.bin is missing bytes 200-200"},
         "part 2 of joined.bin should have been 100 bytes long by its =ypart line but was 99."},
        {"a long part", part2With(ypart, part2 + "xy", "=yend size=100 part=2 pcrc32=" + crc2 + "\r\n"),
         DecodeResult::Incomplete,
         {kind, "Line count: 1",
          "ERROR: part 2 of joined.bin should have been 100 bytes long by its =yend line but was 102.",
          "ERROR: part 2 of joined.bin should have been 100 bytes long by its =ypart line but was 102."},
         {joined, "Size check matched 300 bytes."},
         "part 2 of joined.bin should have been 100 bytes long by its =ypart line but was 102."},
        {"the wrong part number", part2With(ypart, part2, "=yend size=100 part=3 pcrc32=" + crc2 + "\r\n"),
         DecodeResult::Incomplete,
         {kind, "Line count: 1", "ERROR: part 2 of joined.bin: its =yend line says part 3"},
         {joined, "Size check matched 300 bytes.", "CRC check matched " + Crc + "."},
         "part 2 of joined.bin: its =yend line says part 3"},
        {"no trailer", part2With(ypart, part2, ""), DecodeResult::Incomplete,
         {kind, "ERROR: no =yend line for part 2 of joined.bin"},
         {joined, "Size check matched 300 bytes.", "CRC check matched " + Crc + "."},
         "no =yend line for part 2 of joined.bin"},
        {"no range", part2With("", part2, "=yend size=100 part=2\r\n"), DecodeResult::Incomplete,
         {"yEnc part 2 of joined.bin", "ERROR: part 2 of joined.bin gives no =ypart range"}, twoJoined,
         "part 2 of joined.bin gives no =ypart range"},
        {"a range outside the file", part2With("=ypart begin=201 end=301\r\n", part2, "=yend size=100 part=2\r\n"),
         DecodeResult::Incomplete,
         {"yEnc part 2 of 3 of joined.bin: bytes 201-301",
          "ERROR: part 2 of joined.bin: bytes 201-301 lie outside its 300 bytes"},
         twoJoined, "part 2 of joined.bin: bytes 201-301 lie outside its 300 bytes"},
    };
    for (const Case& c : cases) {
        Settings.OutDir = Folder(c.what);
        // Part 2 comes last, so that in the row without a trailer its body ends with the input and
        // not at another section.
        const std::string in = Input(Part(1) + Part(3) + c.part2);
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
        const Lines sections = Lines{" ", "Creating joined.bin as " + Settings.OutDir + "joined.bin"} + PartLines(1) +
                               Lines{" "} + PartLines(3) + Lines{" "} + c.part + Lines{" "} + c.whole;
        // A copy, because the reports below are collected from sections, which must not contain
        // the line about the partial file.
        Lines logged = sections;
        if (!c.incomplete.empty())
            logged.push_back(Incomplete(Settings.OutDir + "joined.bin", c.incomplete));
        EXPECT_EQ(host.log, Processing(in, logged, 1)) << c.what;
        // Errors of the part and of the whole file are both reported, in the order they were
        // logged.
        std::vector<FAILURE> failures;
        for (const std::string& line : sections)
            if (line.rfind("ERROR: ", 0) == 0)
                failures.push_back(Damaged(in, line.substr(7)));
        EXPECT_EQ(host.failures, failures) << c.what;
        EXPECT_TRUE(FileExists(Settings.OutDir + "joined.bin")) << c.what;
    }
}

// joined.bin stays open while two other files are decoded between its parts. Its closing lines
// therefore come at the very end, although it was created first.
TEST_F(DecodeTest, YencAndUuencodedFilesInTheOrderTheyAppear)
{
    Settings.OutDir = Folder("out");
    const std::string single = "A single part.\n";
    // The parts need not be equally long: the first holds 100 bytes and the second the other 200,
    // which take two lines, 128 + 72.
    const std::string in = Input(Part(1, 2) + "text between\r\n" + UuSection("uu.txt", "abc") +
                                 YencSingle("single.txt", single) +
                                 YencPart("joined.bin", FileBytes(), 2, 2, 101, 300));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    const std::string second = FileBytes().substr(100);
    Lines sections{" ", "Creating joined.bin as " + Settings.OutDir + "joined.bin",
                   "yEnc part 1 of 2 of joined.bin: bytes 1-100", "Line count: 1", "Size check matched 100 bytes.",
                   "Part CRC check matched " + Hex8(DraftCrc32(FileBytes().substr(0, 100))) + ".",
                   " ", "Creating uu.txt as " + Settings.OutDir + "uu.txt", "Line count: 1",
                   "Size check matched 3 bytes.", "sums: 16556 1 3",
                   " ", "Creating single.txt as " + Settings.OutDir + "single.txt", "yEnc file single.txt: 15 bytes",
                   "Line count: 1", "Size check matched 15 bytes.",
                   "CRC check matched " + Hex8(DraftCrc32(single)) + ".",
                   " ", "yEnc part 2 of 2 of joined.bin: bytes 101-300", "Line count: 2",
                   "Size check matched 200 bytes.", "Part CRC check matched " + Hex8(DraftCrc32(second)) + ".",
                   " ", "yEnc file joined.bin: 2 parts joined", "Size check matched 300 bytes.",
                   "CRC check matched " + Crc + "."};
    // Four sections but three files, since both parts count as one.
    EXPECT_EQ(host.log, Processing(in, sections, 3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "joined.bin"), FileBytes());
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "uu.txt"), "abc");
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "single.txt"), single);
}

TEST_F(DecodeTest, YencFilesPassedOver)
{
    // No usable name (its parts all go nowhere), and a second file for a
    // fixed output path.
    Settings.OutDir = Folder("out");
    std::string in = Input("=ybegin part=1 line=128 size=300 name=..\r\n=ypart begin=1 end=100\r\n" +
                           YencLines(FileBytes().substr(0, 100)) + "=yend size=100\r\n" +
                           "=ybegin part=2 line=128 size=300 name=..\r\n=ypart begin=101 end=300\r\n" +
                           YencLines(FileBytes().substr(100)) + "=yend size=200\r\n" + YencSingle("ok.txt", "ok"));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log[2], " ");
    // The message quotes the =ybegin line of the first part.
    EXPECT_EQ(host.log[3], "ERROR: no usable file name in =ybegin part=1 line=128 size=300 name=..");
    // Index 5 leaves room for a single line after the error at 3, so the second part of the
    // unnamed file adds no error of its own.
    EXPECT_EQ(host.log[5], "Creating ok.txt as " + Settings.OutDir + "ok.txt");
    // The file that was passed over is counted too, though the folder holds just ok.txt.
    EXPECT_EQ(host.log.back(), "Processed 2 output files.");
    EXPECT_EQ(Listing(Settings.OutDir), std::set<std::string>{"ok.txt"});

    Settings.OutDir.clear();
    // The first file in the input takes the fixed path. other.txt comes between the parts of
    // joined.bin and is refused, and the later parts must still find their way into fixed.bin.
    Settings.OutPath = dir / "fixed.bin";
    in = Input(Part(2) + YencSingle("other.txt", "other") + Part(1) + Part(3));
    // A second host, because the fixture's one already holds the log of the decode above.
    RECORDINGHOST fixed;
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), fixed), DecodeResult::Incomplete);
    EXPECT_EQ(ReadWholeFile(dir / "fixed.bin"), FileBytes());
    EXPECT_NE(std::find(fixed.log.begin(), fixed.log.end(), "ERROR: several files in " + in + "; use -d DIR"),
              fixed.log.end());
    EXPECT_EQ(fixed.log.back(), "Processed 2 output files.");
    Settings.OutPath.clear();
}

TEST_F(DecodeTest, YencPartsOnStandardOutputInOrderOnly)
{
    // Bytes that must come in order cannot be placed: a part that does not
    // follow what was written goes nowhere, and the file is partial.
    struct Case {
        // In the second row part 3 arrives when 100 bytes are out, so it is dropped. Part 2 then
        // follows on directly and is written, which makes 200 bytes.
        std::string text;
        DecodeResult result;
        std::string bytes;
    } cases[] = {
        {Part(1) + Part(2) + Part(3), DecodeResult::Complete, FileBytes()},
        {Part(1) + Part(3) + Part(2), DecodeResult::Incomplete, FileBytes().substr(0, 200)},
    };
    DecodeToStandardOutput = 1;
    for (const Case& c : cases) {
        const std::string in = Input(c.text);
        const std::string out = dir / "stdout";
        // Both rows use the same path, so O_TRUNC is needed to clear the first row's 300 bytes
        // before the second writes its 200.
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        RECORDINGHOST host;
        {
            // The inner block ends the redirection before the descriptor is closed and the file is
            // read back.
            StandardOutputTo redirect(fd);
            EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result);
        }
        close(fd);
        EXPECT_EQ(ReadWholeFile(out), c.bytes);
        if (c.result == DecodeResult::Incomplete) {
            // Two errors belong to the dropped part: one when it arrives, and one at the end for
            // the bytes it would have filled.
            EXPECT_NE(std::find(host.log.begin(), host.log.end(),
                                "ERROR: part 3 of joined.bin: bytes 201-300 out of order on standard output"),
                      host.log.end());
            EXPECT_NE(std::find(host.log.begin(), host.log.end(), "ERROR: joined.bin is missing bytes 201-300"),
                      host.log.end());
        }
    }
    DecodeToStandardOutput = 0;
}

// A stop while one file is finished and another still waits for parts: the finished one stays, the
// waiting one is removed.
TEST_F(DecodeTest, AStopDiscardsTheFilesWaitingForParts)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(Part(1) + YencSingle("single.txt", "abc") + Part(2));
    // Stops at the moment part 2 is announced. By then single.txt is complete and joined.bin
    // already has the bytes of part 1, so there is something to discard.
    host.onLog = [this](const std::string& line) {
        if (line == "yEnc part 2 of 3 of joined.bin: bytes 101-200")
            host.stop = true;
    };
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Stopped);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(),
                        "Stopped by the user: " + Settings.OutDir + "joined.bin not written."),
              host.log.end());
    EXPECT_EQ(Listing(Settings.OutDir), std::set<std::string>{"single.txt"});
}

// The uuencoded file is followed at once by =ybegin. If the decoder used up that line while
// looking ahead, y.txt would not be created.
TEST_F(DecodeTest, AYencSectionRightAfterAUuencodedTrailer)
{
    // The line read for a size record, or for a missing end line, is the
    // yEnc section's first.
    struct Case {
        const char* what;
        std::string uu;
        // The lines after "Creating uu.txt", without the one about the partial file, which is
        // added below because it needs the row's folder.
        Lines uuLines;
        DecodeResult result;
        // Why uu.txt is partial, when it is.
        std::string incomplete{};
    } cases[] = {
        {"no size record", UuSection("uu.txt", "abc", false),
         {"Line count: 1", "Size check not done. No size data in input file.", "sums: 16556 1 3"},
         DecodeResult::Complete},
        {"no end line", "begin 644 uu.txt\n" + UuBody(std::string(45, 'a')), {"Line count: 1", "ERROR: no `end' line"},
         DecodeResult::Incomplete, "no `end' line"},
    };
    // The second row's body is 45 bytes, one full uuencoded line, and ends without its end line.
    // uu.txt is then partial, but y.txt must come out whole in both rows.
    for (const Case& c : cases) {
        Settings.OutDir = Folder(c.what);
        const std::string in = Input(c.uu + YencSingle("y.txt", "yEnc"));
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result) << c.what;
        Lines uuLines = c.uuLines;
        if (!c.incomplete.empty())
            uuLines.push_back(Incomplete(Settings.OutDir + "uu.txt", c.incomplete));
        const Lines sections = Lines{" ", "Creating uu.txt as " + Settings.OutDir + "uu.txt"} + uuLines +
                               Lines{" ", "Creating y.txt as " + Settings.OutDir + "y.txt", "yEnc file y.txt: 4 bytes",
                                     "Line count: 1", "Size check matched 4 bytes.",
                                     "CRC check matched " + Hex8(DraftCrc32("yEnc")) + "."};
        EXPECT_EQ(host.log, Processing(in, sections, 2)) << c.what;
        // The contents show that the section was decoded from its first line on.
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "y.txt"), "yEnc") << c.what;
    }
}
