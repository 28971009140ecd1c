// Decoding one section: where its file goes, the questions around the create,
// and the trailer checks, each seen as the whole log of a decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/section.h"
#include "jobs/input.h"

namespace {

using Lines = std::vector<std::string>;
using Asked = std::vector<ASKED>;

// The section of "abc": its lines after "Creating", with a size line.
const Lines AbcTrailer = {"Line count: 1", "Size check matched 3 bytes.", "sums: 16556 1 3"};

}  // namespace

// Decodes the same three bytes under different begin-line names and OutDir values, and expects the
// file in the folder OutDir gives, or beside the input when OutDir is empty. Folders in the begin
// line, in either slash style and including "..", have no say in where the file goes.
TEST_F(DecodeTest, OutputPathFromOutDirOrTheInputsFolder)
{
    const std::string out = Folder("out");
    // A long path with a blank in its last folder, about 180 characters below the test's own
    // folder, shows that neither length nor blanks cut the output path.
    const std::string deep = Folder(std::string(70, 'd') + "/" + std::string(100, 'e') + "/f g");
    struct Case {
        std::string outDir;
        std::string name;
        // An OutDir without its closing slash counts up to the last slash it has, so ".../out"
        // sends above.txt to the folder that holds out, not into it.
        std::string output;
    } cases[] = {
        {"", "readme.txt", dir / "readme.txt"},
        {out, "/usr/tmp/x.bin", out + "x.bin"},
        {out, "C:\\TEMP\\X.BIN", out + "X.BIN"},
        {out, "averylongname.html", out + "averylongname.html"},
        {out, "archive.tar.gz", out + "archive.tar.gz"},
        {out, "Report 2024.pdf", out + "Report 2024.pdf"},
        {out, "../../up.txt", out + "up.txt"},
        {out.substr(0, out.size() - 1), "above.txt", dir / "above.txt"},
        {deep, "deep.txt", deep + "deep.txt"},
    };
    for (const Case& c : cases) {
        Settings.OutDir = c.outDir;
        std::string in = Input(UuSection(c.name, "abc"), "PART1.UUE");
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
        // The log quotes the name as the begin line has it, folders included, while the path after
        // "as" ends in the last component: "/usr/tmp/x.bin" is created as x.bin in OutDir.
        Lines section{" ", "Creating " + c.name + " as " + c.output};
        // The sum in AbcTrailer can be worked by hand: 97 rotates right in 16 bits to 32816, plus
        // 98 is 32914, which rotates to 16457, plus 99 is 16556. The 1 and 3 after it are kilobyte
        // blocks and bytes.
        section.insert(section.end(), AbcTrailer.begin(), AbcTrailer.end());
        EXPECT_EQ(host.log, Processing(in, section, 1)) << c.name;
        EXPECT_EQ(ReadWholeFile(c.output), "abc") << c.name;
        EXPECT_TRUE(host.asked.empty()) << c.name;
    }
}

// A name is unusable when nothing is left of its last component, or when that component is "." or
// "..". The result is Incomplete even though the section after it decodes in full.
TEST_F(DecodeTest, SectionsWithoutAUsableNameArePassedOver)
{
    // The section is counted and its body passed over; the next one is
    // decoded as usual.
    Settings.OutDir = Folder("out");
    // The last component of this line is "..", which lies beyond the BeginLineLimit bytes of x, so
    // the name must be judged by the end of the line and not by the part quoted in the log.
    const std::string tooLong = "begin 644 " + std::string(BeginLineLimit, 'x');
    struct Case {
        // The quoted form drops trailing blanks and the carriage return and shows a control
        // character as "_". For the long line, 512 bytes are the 10 of "begin 644 " and 502 of x,
        // then "...".
        std::string beginLine, shown;
    } cases[] = {
        {"begin 644 ..", "begin 644 .."},
        {"begin 644 .\r", "begin 644 ."},
        {"begin 644  \t ", "begin 644"},
        {"begin 644 a/..", "begin 644 a/.."},
        {"begin 644 x/", "begin 644 x/"},
        {"begin 644 x\x1b/", "begin 644 x_/"},
        // No line quotes more than 512 bytes of the input.
        {tooLong + "/..", tooLong.substr(0, 512) + "..."},
    };
    for (const Case& c : cases) {
        std::string in = Input(c.beginLine + "\n" + UuBody("abc") + "end\nsize 3\n" + UuSection("next.txt", "abc"));
        RECORDINGHOST host;
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
        // The section passed over leaves its error line and no line count, size check or sum, so
        // its body and trailer must be skipped without being reported.
        Lines sections{" ", "ERROR: no usable file name in " + c.shown, " ", "Creating next.txt as " + Settings.OutDir + "next.txt"};
        sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
        EXPECT_EQ(host.log, Processing(in, sections, 2)) << c.shown.substr(0, 40);
        EXPECT_EQ(Listing(Settings.OutDir), std::set<std::string>{"next.txt"});
        EXPECT_TRUE(host.asked.empty()) << c.shown.substr(0, 40);
        // The next case decodes to next.txt again; left in place, it would raise a question and
        // break the check that nothing was asked.
        std::filesystem::remove(Settings.OutDir + "next.txt");
    }
}

TEST_F(DecodeTest, BeginLinesOfAnyLengthNameTheirFileByOneRule)
{
    // Past the 64 KiB that are kept of a begin line, the name is still its
    // last component, cut to 255 bytes with its extension kept.
    Settings.OutDir = Folder("out");
    // The cut leaves room for the last extension alone: 252 of n and ".gz" make 255 bytes, so
    // ".tar" is lost, and 251 of x and ".bin" make 255 too. A name without a dot is cut at 255.
    const struct {
        std::string name, file;
    } cases[] = {
        {std::string(70000, 'n') + ".tar.gz", std::string(252, 'n') + ".gz"},
        {std::string(70000, 'd') + "/short.txt", "short.txt"},
        {std::string(100, 'd') + "/" + std::string(200000, 'x') + ".bin  ", std::string(251, 'x') + ".bin"},
        {std::string(70000, 'd') + "/" + std::string(70000, 'e') + "/" + std::string(300, 'y'), std::string(255, 'y')},
    };
    // A begin-base64 line names its file by the same rule.
    for (const auto& c : cases)
        for (const std::string& text : {"begin 644 " + c.name + "\n" + UuBody("abc") + "end\n",
                                        "begin-base64 644 " + c.name + "\nYWJj\n====\n"}) {
            // YWJj is "abc" in base64, so both forms of a case must give the same file with the
            // same bytes.
            std::string in = Input(text);
            RECORDINGHOST host;
            EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete) << c.file;
            EXPECT_EQ(ReadWholeFile(Settings.OutDir + c.file), "abc") << c.file;
            // Both encodings of a case write to one name, so the file is removed between them as
            // well as between cases.
            std::filesystem::remove(Settings.OutDir + c.file);
        }
}

TEST_F(DecodeTest, LongBeginLinesAreReadWhole)
{
    // A name far past one line piece, with its folders and blanks; the body's
    // lines after it are read as before.
    Settings.OutDir = Folder("out");
    // The name has 216 bytes, 200 of n and 16 more, so it stays under the 255-byte cut and must
    // come back whole, inner blanks included.
    const std::string name = std::string(200, 'n') + " and more.tar.gz";
    // The two blanks and the carriage return at the end of the begin line are not part of the
    // name.
    std::string in = Input("begin 644 /" + std::string(3000, 'd') + "/" + name + "  \r\n" + UuBody("abc") +
                           "end\nsize 3\n");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + name), "abc");
    EXPECT_EQ(host.log.back(), "Processed 1 output file.");
    // The log quotes the first 512 bytes of the begin line's name.
    const std::string quoted = ("/" + std::string(3000, 'd')).substr(0, 512) + "...";
    // The quoted name is the slash and 511 of d, which never reaches the real file name; the path
    // after "as" is written in full.
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "Creating " + quoted + " as " + Settings.OutDir + name),
              host.log.end());
}

TEST_F(DecodeTest, ExistingFileBypassedOrSavedElsewhere)
{
    Settings.OutDir = Folder("out");
    WriteWholeFile(Settings.OutDir + "readme.txt", "old");
    const std::string elsewhere = Folder("elsewhere") + "chosen.bin";
    // Two sections want the taken name and a third wants a free one, so one decode covers
    // bypassing, saving elsewhere and going on undisturbed. The line "between" belongs to no
    // section and leaves no trace in the log.
    std::string in = Input(UuSection("readme.txt", "abc") + "between\n" + UuSection("readme.txt", "abc") +
                           UuSection("other.txt", "abc"));
    // Answers are used up in the order the questions come: the first section is refused, the
    // second gets another path, and the third needs no answer.
    host.answers = {{false, ""}, {true, elsewhere}};
    DecodeInputFile(Settings, in.c_str(), host);

    Lines sections{" ", "File exists: " + Settings.OutDir + "readme.txt. User chose to bypass.",
                   " ", "Creating readme.txt as " + elsewhere};
    sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
    sections.push_back(" ");
    sections.push_back("Creating other.txt as " + Settings.OutDir + "other.txt");
    sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
    EXPECT_EQ(host.log, Processing(in, sections, 3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "readme.txt"), "old");
    EXPECT_EQ(ReadWholeFile(elsewhere), "abc");
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "other.txt"), "abc");
    const std::string taken = Settings.OutDir + "readme.txt";
    // Saving the second section elsewhere leaves readme.txt in place, so both questions name the
    // same path.
    EXPECT_EQ(host.asked, (Asked{{Question::OutputExists, taken}, {Question::OutputExists, taken}}));
    // The bypassed section alone counts as a failure; one saved under another path is an output
    // like any other.
    EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::PassedOver, taken, 0, ""}}));
}

// A fixed output path names the first section's file, asked about when it
// is taken as any output is; the sections after it are passed over.
TEST_F(DecodeTest, AFixedOutputPathTakesTheFirstSectionOnly)
{
    Settings.OutDir = Folder("out");
    // OutPath lies in a different folder from OutDir, so the empty listing of OutDir below shows
    // that the fixed path replaces it and is not joined to it.
    Settings.OutPath = Folder("fixed") + "one.bin";
    const std::string in = Input(UuSection("readme.txt", "abc") + UuSection("other.txt", "xyz"));
    // The first file is written in full, but the section passed over still makes the whole decode
    // Incomplete.
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    Lines sections{" ", "Creating readme.txt as " + Settings.OutPath};
    sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
    sections.insert(sections.end(), {" ", "ERROR: several files in " + in + "; use -d DIR"});
    EXPECT_EQ(host.log, Processing(in, sections, 2));
    EXPECT_EQ(ReadWholeFile(Settings.OutPath), "abc");
    EXPECT_EQ(Listing(dir / "fixed"), std::set<std::string>{"one.bin"});
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
    // The failure names the input, not an output, because no output path was ever chosen for the
    // second section.
    EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::Other, in, 0, "several files; use -d DIR"}}));

    // This decode depends on one.bin left by the one before: the fixed path is now taken, the user
    // declines, and the file must still hold "abc" and not "new".
    RECORDINGHOST again;
    again.answers = {{false, ""}};
    const std::string one = Input(UuSection("readme.txt", "new"), "one.uue");
    EXPECT_EQ(DecodeInputFile(Settings, one.c_str(), again), DecodeResult::Incomplete);
    EXPECT_EQ(again.asked, (Asked{{Question::OutputExists, Settings.OutPath}}));
    EXPECT_EQ(ReadWholeFile(Settings.OutPath), "abc");
    // Emptied so that a later decode with these Settings does not go to the fixed path.
    Settings.OutPath.clear();
}

TEST_F(DecodeTest, FailedCreateIsRetriedUnderAnotherName)
{
    Settings.OutDir = Folder("out");
    // With a folder in its place the create itself fails, so the first question is CreateFailed
    // and not OutputExists.
    Folder("out/x.bin");  // a folder where the file should go
    // A folder that takes no file.
    const std::string blocked = "/proc/x.bin";
    std::string in = Input(UuSection("x.bin", "abc"));
    const std::string cannot = "Cannot open file for write: ";
    const std::string x = Settings.OutDir + "x.bin";

    struct Case {
        const char* what;
        // A retry takes two answers, one to agree to it and one from the picker with the new path.
        // The third case goes round twice, x.bin to /proc/x.bin to y.bin, and so needs four.
        std::deque<ANSWER> answers;
        // Cancelling the first question logs a bypass line, while cancelling the picker ends the
        // section without one. After a retry the "Creating" line still quotes x.bin, the begin
        // line's name, beside the path finally used.
        Lines sections;
        Asked asked;
    } cases[] = {
        {"cancel", {{false, ""}},
         {" ", cannot + x + ".", " ", "File could not be opened: " + x + ". User chose to bypass."},
         {{Question::CreateFailed, x}}},
        {"retry, picker cancelled", {{true, ""}, {false, ""}}, {" ", cannot + x + "."},
         {{Question::CreateFailed, x}, {Question::SaveElsewhere, x}}},
        {"retry twice, then a good name", {{true, ""}, {true, blocked}, {true, ""}, {true, Settings.OutDir + "y.bin"}},
         {" ", cannot + x + ".", " ", cannot + blocked + ".", " ",
          "Creating x.bin as " + Settings.OutDir + "y.bin", AbcTrailer[0], AbcTrailer[1], AbcTrailer[2]},
         {{Question::CreateFailed, x}, {Question::SaveElsewhere, x}, {Question::CreateFailed, blocked},
          {Question::SaveElsewhere, blocked}}},
    };
    for (const Case& c : cases) {
        RECORDINGHOST host;
        host.answers = c.answers;
        DecodeInputFile(Settings, in.c_str(), host);
        // The section counts as 1 in the closing line even when no file came of it.
        EXPECT_EQ(host.log, Processing(in, c.sections, 1)) << c.what;
        EXPECT_EQ(host.asked, c.asked) << c.what;
    }
    // Checked after the loop because the last case is the one that writes a file.
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "y.bin"), "abc");
}

TEST_F(DecodeTest, ALinkChosenToBeReplacedIsReplacedNeverWrittenThrough)
{
    Settings.OutDir = Folder("out");
    const std::string target = dir / "target";
    WriteWholeFile(target, "old");
    const std::string link = Settings.OutDir + "x.bin";
    std::filesystem::create_symlink(target, link);
    std::string in = Input(UuSection("x.bin", "abc"));
    // Kept when the user keeps it; replaced, link and all, when the user
    // chooses to replace it.
    for (bool replace : {false, true}) {
        // The order matters: the round that keeps the link runs first, since the replacing round
        // leaves a plain file where the link was.
        RECORDINGHOST host;
        // Choosing the very path that was asked about means replace it, and it is not asked about
        // a second time.
        host.answers = {{replace, replace ? link : ""}};
        DecodeInputFile(Settings, in.c_str(), host);
        EXPECT_EQ(host.asked, (Asked{{Question::OutputExists, link}}));
        EXPECT_EQ(std::filesystem::is_symlink(link), !replace);
        // While the link is kept, this read follows it and gets the target's "old"; once replaced,
        // it reads the new file itself.
        EXPECT_EQ(ReadWholeFile(link), replace ? "abc" : "old");
        // Unchanged in both rounds, which rules out a decode that opens the link and writes
        // through it.
        EXPECT_EQ(ReadWholeFile(target), "old");
    }
}

TEST_F(DecodeTest, TheInputBeingReadIsNeverTheOutput)
{
    // The begin line names the input itself, and the save dialog is answered
    // with that same file: the input must survive both.
    Settings.OutDir = Folder("in");
    const std::string in = Settings.OutDir + "post.uue";
    const std::string text = UuSection("post.uue", "abc") + UuSection("next.txt", "abc");
    // Written directly, because the input has to stand in OutDir under the name its own begin line
    // gives.
    WriteWholeFile(in, text);
    // The first answer agrees to replace the input, which turns into a failed create; the second
    // gives up on that section, and next.txt is then decoded from the same input.
    host.answers = {{true, in}, {false, ""}};
    DecodeInputFile(Settings, in.c_str(), host);

    Lines sections{" ", "Cannot open file for write: " + in + ".", " ",
                   "File could not be opened: " + in + ". User chose to bypass.", " ",
                   "Creating next.txt as " + Settings.OutDir + "next.txt"};
    sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
    EXPECT_EQ(host.log, Processing(in, sections, 2));
    EXPECT_EQ(host.asked, (Asked{{Question::OutputExists, in}, {Question::CreateFailed, in}}));
    // Compared with the full text, since opening the input for writing would truncate it even if
    // nothing were written.
    EXPECT_EQ(ReadWholeFile(in), text);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "next.txt"), "abc");
}

TEST_F(DecodeTest, TrailerChecks)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(45, 9);
    // One full line of 45 bytes and the end of the body, without an end line, so that each case
    // supplies all that follows the body.
    const std::string body = "begin 644 t.bin\n" + UuBody(data);
    const std::string sums = "sums: " + std::to_string(BsdSum(data)) + " 1 45";
    const std::string creating = "Creating t.bin as " + Settings.OutDir + "t.bin";
    // A failed check is logged twice: first as a bare error, then with the path and the word
    // incomplete. The "sums:" line is left out in those cases.
    const std::string kept = "ERROR: " + Settings.OutDir + "t.bin is incomplete: ";
    struct Case {
        const char* what;
        int checkSize;
        std::string trailer;
        // A size line without a number reads like no size line at all. With the check off, a size
        // of 46 against 45 bytes goes unreported and the sum is still logged.
        Lines sections;
    } cases[] = {
        {"size matches", 1, "end\nsize 45\n", {" ", creating, "Line count: 1", "Size check matched 45 bytes.", sums}},
        {"size differs", 1, "end\nsize 46\n",
         {" ", creating, "Line count: 1", "ERROR: file should have been 46 bytes long but was 45.",
          kept + "file should have been 46 bytes long but was 45."}},
        {"empty line after end", 1, "end\n\n",
         {" ", creating, "Line count: 1", "Size check not done. No size data in input file.", sums}},
        {"nothing after end", 1, "end",
         {" ", creating, "Line count: 1", "Size check not done. No size data in input file.", sums}},
        {"size without a number", 1, "end\nsize x\n",
         {" ", creating, "Line count: 1", "Size check not done. No size data in input file.", sums}},
        {"size check off", 0, "end\nsize 46\n", {" ", creating, "Line count: 1", sums}},
        {"no end line", 1, "", {" ", creating, "Line count: 1", "ERROR: no `end' line", kept + "no `end' line"}},
        {"something else than end", 1, "fin\nsize 45\n",
         {" ", creating, "Line count: 1", "ERROR: no `end' line", kept + "no `end' line"}},
    };
    for (const Case& c : cases) {
        Settings.CheckFileSize = c.checkSize;
        std::string in = Input(body + c.trailer);
        std::filesystem::remove(Settings.OutDir + "t.bin");
        RECORDINGHOST host;
        DecodeInputFile(Settings, in.c_str(), host);
        EXPECT_EQ(host.log, Processing(in, c.sections, 1)) << c.what;
        // Holds for the failing cases too: a file whose trailer is missing or disagrees stays
        // under its own name with the bytes that were decoded.
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "t.bin"), data) << c.what;
    }
}

TEST_F(DecodeTest, SumsLineCountsKilobyteBlocks)
{
    Settings.OutDir = Folder("out");
    // The block count rounds up: 0 bytes are 0 blocks, 1 and 1024 are 1, and 1025 are 2.
    for (size_t size : {0u, 1u, 1024u, 1025u}) {
        std::string data = RandomBytes(size, 4);
        std::string in = Input(UuSection("s.bin", data));
        std::filesystem::remove(Settings.OutDir + "s.bin");
        RECORDINGHOST host;
        DecodeInputFile(Settings, in.c_str(), host);
        // Two lines come before the section's five and one after them, which makes 8 and puts the
        // sum at index 6. The assert stops the test before that index could run past a shorter
        // log.
        ASSERT_EQ(host.log.size(), 8u);
        EXPECT_EQ(host.log[6], "sums: " + std::to_string(BsdSum(data)) + " " +
                                    std::to_string((size + 1023) / 1024) + " " + std::to_string(size));
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "s.bin"), data);
    }
}

TEST_F(DecodeTest, AWriteFailureEndsTheSectionWithItsReason)
{
    // A file that cannot grow past its limit takes the first buffers and
    // refuses their writing out: the failure shows when the body meets it, or
    // when the buffers are written out before the trailer is read.
    Settings.OutDir = Folder("out");
    const std::string full = Settings.OutDir + "full";
    // The system's own text for a file grown past its limit, taken from strerror so that the
    // comparison does not depend on its wording.
    const std::string tooLarge = strerror(EFBIG);
    const std::string big = RandomBytes(200000, 1);
    struct Case {
        const char* what;
        int checkSize;
        std::string data;
        // A limit of 2 is one byte short of "abc". For the large body, 50000 is met part way
        // through its 200000 bytes, which is why that case expects no line count.
        unsigned long long limit;
        Lines after;
    } cases[] = {
        {"short section, size check", 1, "abc", 2, {"Line count: 1", "ERROR: error writing to " + full + ": " + tooLarge,
          Incomplete(full, "writing failed: " + tooLarge)}},
        {"short section, no size check", 0, "abc", 2, {"Line count: 1", "ERROR: error writing to " + full + ": " + tooLarge,
          Incomplete(full, "writing failed: " + tooLarge)}},
        {"write fails in the body", 1, big, 50000, {"ERROR: error writing to " + full + ": " + tooLarge,
          Incomplete(full, "writing failed: " + tooLarge)}},
    };
    for (const Case& c : cases) {
        Settings.CheckFileSize = c.checkSize;
        std::string in = Input(UuSection("full", c.data));
        RECORDINGHOST host;
        {
            // The limit starts after Input has written the encoded text, about 275,000 bytes for
            // the large case, and its block ends before the next case writes its own input.
            FileSizeLimit limit(c.limit);
            DecodeInputFile(Settings, in.c_str(), host);
        }
        Lines sections{" ", "Creating full as " + full};
        sections.insert(sections.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(host.log, Processing(in, sections, 1)) << c.what;
        std::filesystem::remove(full);
    }
}

TEST_F(DecodeTest, NoDeviceFifoOrSocketIsEverWritten)
{
    // Under the begin line's name, or chosen in the save picker: passed over
    // with its reason, the stream left alone; standard output is the way to
    // write to a stream.
    Settings.OutDir = Folder("out");
    const std::string fifo = Settings.OutDir + "x.bin";
    // Nothing reads from this FIFO, and an ordinary open for writing waits for a reader, so a
    // decoder that opened it would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string in = Input(UuSection("x.bin", "abc"));
    // The first round chooses the FIFO that already has the name, the second a device elsewhere;
    // the error names the chosen path in both.
    for (const std::string& chosen : {fifo, std::string("/dev/null")}) {
        RECORDINGHOST host;
        host.answers = {{true, chosen}};
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete) << chosen;
        EXPECT_EQ(host.log, Processing(in, {" ", "ERROR: " + chosen + " is not a regular file"}, 1)) << chosen;
        EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::Other, chosen, 0, "not a regular file"}}));
    }
    // symlink_status looks at the entry itself without opening it: the FIFO must still be there,
    // not replaced by a regular file.
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
}

TEST_F(DecodeTest, BeginLineRightAfterTheTrailerStartsTheNextSection)
{
    Settings.OutDir = Folder("out");
    const std::string full = UuLine(RandomBytes(45, 2));
    struct Case {
        const char* what;
        // In "#86)C" the "#" is 35 - 32 = 3 bytes, and the four characters give 24, 22, 9 and 35,
        // whose 24 bits are "abc". The second case stops after its zero-length line, so the next
        // begin line is read where "end" was due.
        std::string first;
        Lines firstLog;
    } cases[] = {
        {"begin where the size line would be", "begin 644 a.txt\n#86)C\n`\nend\n",
         {"Line count: 1", "Size check not done. No size data in input file.", "sums: 16556 1 3"}},
        {"begin where the end line would be", "begin 644 a.txt\n" + full + "`\n",
         {"Line count: 1", "ERROR: no `end' line", Incomplete(Settings.OutDir + "a.txt", "no `end' line")}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(Settings.OutDir + "a.txt");
        std::filesystem::remove(Settings.OutDir + "b.txt");
        std::string in = Input(c.first + UuSection("b.txt", "abc"));
        RECORDINGHOST host;
        DecodeInputFile(Settings, in.c_str(), host);
        Lines sections{" ", "Creating a.txt as " + Settings.OutDir + "a.txt"};
        sections.insert(sections.end(), c.firstLog.begin(), c.firstLog.end());
        sections.push_back(" ");
        sections.push_back("Creating b.txt as " + Settings.OutDir + "b.txt");
        sections.insert(sections.end(), AbcTrailer.begin(), AbcTrailer.end());
        // Both sections must show up: a begin line read while looking for a trailer line has to be
        // handed on, or b.txt would be lost.
        EXPECT_EQ(host.log, Processing(in, sections, 2)) << c.what;
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "b.txt"), "abc") << c.what;
    }
}

TEST_F(DecodeTest, ShortLastLineFollowedByEnd)
{
    // No zero-length line: "end" ends the body and is the end line.
    Settings.OutDir = Folder("out");
    for (size_t size : {1u, 3u, 44u, 100u}) {
        std::string data = RandomBytes(size, static_cast<unsigned>(size));
        std::string body = UuBody(data);
        // The zero-length line is one character and its newline, so two bytes come off and the
        // last data line is followed directly by "end".
        body.erase(body.size() - 2);  // the zero-length line
        std::string in = Input("begin 644 s.bin\n" + body + "end\nsize " + std::to_string(size) + "\n");
        std::filesystem::remove(Settings.OutDir + "s.bin");
        RECORDINGHOST host;
        DecodeInputFile(Settings, in.c_str(), host);
        // 100 bytes make (100 + 44) / 45 = 3 lines, of 45, 45 and 10; the line taken out of the
        // body is not counted in any case.
        std::string lines = std::to_string((size + 44) / 45);
        EXPECT_EQ(host.log, Processing(in,
                                       {" ", "Creating s.bin as " + Settings.OutDir + "s.bin", "Line count: " + lines,
                                        "Size check matched " + std::to_string(size) + " bytes.",
                                        "sums: " + std::to_string(BsdSum(data)) + " 1 " + std::to_string(size)},
                                       1))
            << size;
        EXPECT_EQ(ReadWholeFile(Settings.OutDir + "s.bin"), data) << size;
    }
}

TEST_F(DecodeTest, CompleteBodyAtTheEndOfTheInput)
{
    // The scanner reads to the end of the input to see the body's end: the
    // body is complete all the same.
    Settings.OutDir = Folder("out");
    // The zero-length line is a blank here and not a backquote; both stand for 0. No newline
    // follows "end", so the input stops inside the last line.
    std::string in = Input("begin 644 a.txt\n#86)C\n \nend");
    DecodeInputFile(Settings, in.c_str(), host);
    EXPECT_EQ(host.log, Processing(in,
                                   {" ", "Creating a.txt as " + Settings.OutDir + "a.txt", "Line count: 1",
                                    "Size check not done. No size data in input file.", "sums: 16556 1 3"},
                                   1));
}

TEST_F(DecodeTest, SectionDecodedDirectlyLeavesTheLastLineRead)
{
    Settings.OutDir = Folder("out");
    std::string in = Input("begin 644 a.txt\n#86)C\n`\nend\nsize 3\nnext\n");
    INPUTSTREAM* input = OpenInputStream(in.c_str(), host);
    char line[ScanLineSize];
    // DecodeSection takes the begin line from this buffer, so the scanner has to find it first.
    ASSERT_EQ(InputScanner(input).Next(line, ScanLineSize), ScanResult::BeginLine);
    const SECTIONRESULT result = DecodeSection(Settings, input, line, in.c_str());
    EXPECT_FALSE(result.failed || result.readError || result.badChecksums || result.nextBegins);
    // The same buffer comes back with the last line the section read, here its size line. Since
    // that is no begin line, nextBegins is false and the caller has nothing to hand on.
    EXPECT_STREQ(line, "size 3\n");
    // A new scanner on the same stream goes on at "next", so the section must have read its
    // trailer and no line beyond it.
    ASSERT_EQ(InputScanner(input).Next(line, ScanLineSize), ScanResult::Line);
    EXPECT_STREQ(line, "next\n");
    CloseInputStream(input);
}
