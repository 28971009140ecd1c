// Decoding mail, news and mailboxes: MIME parts in base64 and
// quoted-printable, begin-base64 sections, uuencoded text among parts, the
// text of unnamed text parts read for sections, the names parts give or are
// given, and what each reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "jobs/decodetest.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "yenctext.h"

namespace {

using Lines = std::vector<std::string>;

const std::string Fixtures = std::string(ZOLT_SOURCE_DIR) + "/tests/jobs/mail/";

// The bytes make_fixtures.py puts in its attachments.
std::string MailBytes(size_t count, unsigned long seed)
{
    std::string bytes;
    unsigned long x = seed;
    for (size_t i = 0; i < count; ++i) {
        x = (x * 1103515245 + 12345) % 2147483648UL;
        bytes += static_cast<char>(x >> 16 & 0xFF);
    }
    return bytes;
}

// The log of a part decoded whole.
Lines Whole(const std::string& given, const std::string& output, const std::string& kind, unsigned long lines,
            const std::string& bytes)
{
    return {" ", "Creating " + given + " as " + output, kind, "Line count: " + std::to_string(lines),
            "Decoded " + std::to_string(bytes.size()) + " bytes, CRC-32 " + CrcOf(bytes) + "."};
}

unsigned long Base64Lines(size_t bytes)
{
    return static_cast<unsigned long>((4 * ((bytes + 2) / 3) + 75) / 76);
}

Lines Joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An environment variable set for as long as the object lives.
class SCOPEDENV {
public:
    SCOPEDENV(const char* name, const std::string& value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~SCOPEDENV()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The shared MIME database the test decodes with, the only one for as long
// as the object lives.
class TESTDATABASE {
public:
    TESTDATABASE(const std::string& folder, const std::string& globs, const std::string& aliases = "")
        : home_("XDG_DATA_HOME", folder + "/home"), dirs_("XDG_DATA_DIRS", folder + "/share:/nonexistent")
    {
        std::filesystem::create_directories(folder + "/share/mime");
        WriteWholeFile(folder + "/share/mime/globs2", globs);
        WriteWholeFile(folder + "/share/mime/aliases", aliases);
    }

private:
    SCOPEDENV home_;
    SCOPEDENV dirs_;
};

const char Globs[] = "# test database\n"
                     "60:image/png:*.PNG:cs\n"
                     "50:image/png:*.png\n"
                     "50:application/pdf:*.pdf\n"
                     "50:application/x-tar:README*\n"
                     "40:application/x-tar:*.tar\n";

// A mail of one multipart/mixed with the given parts (headers and body
// each), its lines ended by lineEnd.
std::string Mail(const std::vector<std::string>& parts, const char* lineEnd = "\n")
{
    std::string text = "From: a@example.org\nSubject: test\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"=-=b=-=\"\n\nThis is a MIME message.\n";
    for (const std::string& part : parts)
        text += "--=-=b=-=\n" + part + "\n";
    text += "--=-=b=-=--\n";
    if (std::string(lineEnd) == "\n")
        return text;
    std::string ended;
    for (char c : text)
        ended += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    return ended;
}

std::string Attachment(const std::string& name, const std::string& bytes)
{
    return "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"" + name + "\"\n\n" + Base64(bytes);
}

// The input line (from 1) that holds the first of what.
unsigned long LineOf(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    return static_cast<unsigned long>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
}

// The log of a uuencoded file without a size line, decoded whole.
Lines UuWhole(const std::string& name, const std::string& output, const std::string& bytes)
{
    return {" ", "Creating " + name + " as " + output, "Line count: " + std::to_string((bytes.size() + 44) / 45),
            "Size check not done. No size data in input file.",
            "sums: " + std::to_string(BsdSum(bytes)) + " " + std::to_string((bytes.size() + 1023) / 1024) + " " +
                std::to_string(bytes.size())};
}

// The log of a single-part yEnc file of so many body lines, decoded whole.
Lines YencWhole(const std::string& name, const std::string& output, const std::string& bytes, unsigned long lines)
{
    const std::string size = std::to_string(bytes.size());
    return {" ", "Creating " + name + " as " + output, "yEnc file " + name + ": " + size + " bytes",
            "Line count: " + std::to_string(lines), "Size check matched " + size + " bytes.",
            "CRC check matched " + CrcOf(bytes) + "."};
}

// Text in quoted-printable: '=' as =3D, and a soft break after every 20
// characters of a line.
std::string QuotedPrintable(const std::string& text)
{
    std::string out;
    size_t column = 0;
    for (char c : text) {
        if (c == '\n') {
            out += c;
            column = 0;
            continue;
        }
        if (column >= 20) {
            out += "=\n";
            column = 0;
        }
        out += c == '=' ? std::string("=3D") : std::string(1, c);
        column += c == '=' ? 3 : 1;
    }
    return out;
}

std::string TextPart(const std::string& encoding, const std::string& body)
{
    return "Content-Type: text/plain; charset=us-ascii\nContent-Transfer-Encoding: " + encoding + "\n\n" + body;
}

}  // namespace

TEST_F(DecodeTest, MailMadeByPythonsEmailPackage)
{
    Settings.OutDir = Folder("out");
    TESTDATABASE database(dir / "data", Globs);
    const std::string in = Fixtures + "attachments.eml";
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    const std::string longName = "\xC3\x9C" "berlange Dateinamen mit Umlauten \xC3\xA4\xC3\xB6\xC3\xBC und noch "
                                 "viel mehr Text.bin";
    const std::string notes = "Zeile eins = 1\nLine two has trailing blanks   \n" + [] {
        std::string longLine;
        for (int i = 0; i < 40; ++i)
            longLine += "long ";
        return longLine;
    }() + "\n";
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({Whole(longName, Settings.OutDir + longName, "base64 part 2 of " + in,
                                       Base64Lines(5000), MailBytes(5000, 1)),
                                 Whole("notes.txt", Settings.OutDir + "notes.txt", "quoted-printable part 3 of " + in,
                                       6, notes),
                                 // The image has no name: its section and its type's first glob.
                                 Whole("part-4.PNG", Settings.OutDir + "part-4.PNG", "base64 part 4 of " + in,
                                       Base64Lines(300), MailBytes(300, 2))}),
                         3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + longName), MailBytes(5000, 1));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "notes.txt"), notes);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "part-4.PNG"), MailBytes(300, 2));
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(DecodeTest, NestedMultipartsAndAForwardedMessage)
{
    Settings.OutDir = Folder("out");
    const std::string in = Fixtures + "nested.eml";
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({Whole("outer.zip", Settings.OutDir + "outer.zip", "base64 part 2 of " + in,
                                                 Base64Lines(2000), MailBytes(2000, 4)),
                                           Whole("inner.pdf", Settings.OutDir + "inner.pdf",
                                                 "base64 part 3.2 of " + in, Base64Lines(1000), MailBytes(1000, 3))}),
                                   2));
    EXPECT_EQ(Listing(Settings.OutDir), (std::set<std::string>{"inner.pdf", "outer.zip"}));
}

TEST_F(DecodeTest, MailboxMadeByPythonsMailbox)
{
    Settings.OutDir = Folder("out");
    TESTDATABASE database(dir / "data", Globs);
    const std::string in = Fixtures + "box.mbox";
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    // The mailbox quoted the letter's "From " line; it comes back unquoted.
    const std::string letter = "Dear reader,\nFrom now on the files come as attachments.\nRegards\n";
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({Whole("letter.txt", Settings.OutDir + "letter.txt",
                                       "quoted-printable part 2 of message 1 of " + in, 4, letter),
                                 Whole("box.bin", Settings.OutDir + "box.bin", "base64 part 2 of message 2 of " + in,
                                       Base64Lines(700), MailBytes(700, 5)),
                                 Whole("message-3-part-2.pdf", Settings.OutDir + "message-3-part-2.pdf",
                                       "base64 part 2 of message 3 of " + in, Base64Lines(64), MailBytes(64, 6))}),
                         3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "letter.txt"), letter);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "box.bin"), MailBytes(700, 5));
}

TEST_F(DecodeTest, Base64PartsWithCrLfJunkAndMissingPadding)
{
    Settings.OutDir = Folder("out");
    const std::string bytes = RandomBytes(1000, 7);
    std::string junk = Base64(bytes);
    junk.insert(100, "*");
    junk.insert(300, " \t");
    // The last part loses its padding and a character of its last group.
    std::string text = Mail({Attachment("crlf.bin", bytes),
                             "Content-Type: image/gif; name=junk.gif\nContent-Transfer-Encoding: base64\n\n" + junk,
                             Attachment("short.bin", "abcd")},
                            "\r\n");
    text.replace(text.find("YWJjZA=="), 8, "YWJjZ");
    const std::string in = Input(text);
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    const Lines junkPart = {" ", "Creating junk.gif as " + Settings.OutDir + "junk.gif", "base64 part 2 of " + in,
                            "Skipped 3 characters outside base64 in junk.gif, the first on line " +
                                std::to_string(LineOf(text, "*")) + ".",
                            "Line count: " + std::to_string(Base64Lines(1000)),
                            "Decoded 1000 bytes, CRC-32 " + CrcOf(bytes) + "."};
    const Lines shortPart = {" ", "Creating short.bin as " + Settings.OutDir + "short.bin", "base64 part 3 of " + in,
                             "Line count: 1", "ERROR: base64 data of short.bin is cut short",
                             Incomplete(Settings.OutDir + "short.bin", "base64 data of short.bin is cut short")};
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({Whole("crlf.bin", Settings.OutDir + "crlf.bin", "base64 part 1 of " + in,
                                                 Base64Lines(1000), bytes),
                                           junkPart, shortPart}),
                                   3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "crlf.bin"), bytes);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "junk.gif"), bytes);
    // The partial file keeps what there was.
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "short.bin"), "abc");
    EXPECT_EQ(host.failures,
              (std::vector<FAILURE>{{FailureKind::Damaged, in, 0, "base64 data of short.bin is cut short"}}));
}

TEST_F(DecodeTest, SectionsMadeByGnuUuencodeMinusM)
{
    ZOLT_TOOL(uuencode, "uuencode");
    Settings.OutDir = Folder("out");
    const std::string bytes = RandomBytes(10000, 8);
    WriteWholeFile(dir / "data.bin", bytes);
    const RunResult encoded = RunProgram({uuencode, "-m", dir / "data.bin", "b64 name.bin"});
    const RunResult again = RunProgram({uuencode, "-m", dir / "data.bin", "crlf.bin"});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    ASSERT_EQ(encoded.out.rfind("begin-base64 ", 0), 0u) << encoded.out;
    std::string crlf;
    for (char c : again.out)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Each in prose, the second with CR LF line ends after a uuencoded file.
    const std::string in = Input("Here it is:\n" + encoded.out + "-- \nsig\n" + UuSection("abc.txt", "abc") + crlf);
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    const unsigned long lines = static_cast<unsigned long>((4 * ((bytes.size() + 2) / 3) + 59) / 60);
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({Whole("b64 name.bin", Settings.OutDir + "b64 name.bin", "begin-base64 section of " + in,
                                       lines, bytes),
                                 {" ", "Creating abc.txt as " + Settings.OutDir + "abc.txt", "Line count: 1",
                                  "Size check matched 3 bytes.", "sums: 16556 1 3"},
                                 Whole("crlf.bin", Settings.OutDir + "crlf.bin", "begin-base64 section of " + in, lines,
                                       bytes)}),
                         3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "b64 name.bin"), bytes);
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "crlf.bin"), bytes);
}

TEST_F(DecodeTest, Base64SectionsThatFailTheirChecks)
{
    Settings.OutDir = Folder("out");
    // Junk in a section is an error; a section without its terminator
    // ends at the next section's begin line, which is decoded.
    const std::string in = Input("begin-base64 644 junk.bin\nYWJj\nZG*Vm\n====\n"
                                 "begin-base64 600 open.bin\nYWJj\n" +
                                 UuSection("abc.txt", "abc") + "begin-base64 644 ../..\n====\n");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log,
              Processing(in,
                         {" ", "Creating junk.bin as " + Settings.OutDir + "junk.bin", "begin-base64 section of " + in,
                          "Line count: 2", "ERROR: 1 characters outside base64 in junk.bin, the first on line 3",
                          Incomplete(Settings.OutDir + "junk.bin",
                                     "1 characters outside base64 in junk.bin, the first on line 3"),
                          " ", "Creating open.bin as " + Settings.OutDir + "open.bin", "begin-base64 section of " + in,
                          "Line count: 1", "ERROR: no `====' line",
                          Incomplete(Settings.OutDir + "open.bin", "no `====' line"), " ",
                          "Creating abc.txt as " + Settings.OutDir + "abc.txt", "Line count: 1",
                          "Size check matched 3 bytes.", "sums: 16556 1 3", " ",
                          "ERROR: no usable file name in begin-base64 644 ../.."},
                         4));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "junk.bin"), "abcdef");
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "open.bin"), "abc");
    EXPECT_EQ(host.failures, (std::vector<FAILURE>{
                                 {FailureKind::Damaged, in, 0, "1 characters outside base64 in junk.bin, the first on line 3"},
                                 {FailureKind::Damaged, in, 0, "no `====' line"},
                                 {FailureKind::Damaged, in, 0, "no usable file name in begin-base64 644 ../.."}}));
}

TEST_F(DecodeTest, ABoundaryEndsAUuencodedBodyAndKeepsTheNextPart)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(45 * 6, 9);
    const std::string body = UuBody(data);
    // The first part's body is cut after three lines; the second part's
    // file is whole, and the line read for its size is the boundary.
    const std::string cut = body.substr(0, 3 * 62);
    const std::string uuSection = UuSection("a.txt", "abc", false);
    const std::string uuPart = uuSection.substr(0, uuSection.size() - 1);
    const std::string in =
        Input(Mail({"Content-Type: text/plain\n\nbegin 644 cut.bin\n" + cut,
                    "Content-Type: text/plain\nContent-Transfer-Encoding: x-uuencode\n\n" + uuPart,
                    Attachment("after.bin", data)}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({{" ", "Creating cut.bin as " + Settings.OutDir + "cut.bin",
                                  "ERROR: Input ended unexpectedly!", "ERROR: no `end' line",
                                  Incomplete(Settings.OutDir + "cut.bin", "no `end' line"), " ",
                                  "Creating a.txt as " + Settings.OutDir + "a.txt", "Line count: 1",
                                  "Size check not done. No size data in input file.", "sums: 16556 1 3"},
                                 Whole("after.bin", Settings.OutDir + "after.bin", "base64 part 3 of " + in,
                                       Base64Lines(data.size()), data)}),
                         3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "cut.bin"), data.substr(0, 135));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "after.bin"), data);
}

TEST_F(DecodeTest, AMailboxMessageEndsABodyThatRunsIntoIt)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(45 * 4, 10);
    const std::string in =
        Input("From a@example.org Mon Jan  1 00:00:00 2024\nSubject: one\n\nbegin 644 cut.bin\n" +
              UuBody(data).substr(0, 2 * 62) +
              "From b@example.org Mon Jan  1 00:00:01 2024\nSubject: two\nContent-Type: image/gif; name=\"x.gif\"\n"
              "Content-Transfer-Encoding: base64\n\n" + Base64(data) + "\n",
              "in.mbox");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({{" ", "Creating cut.bin as " + Settings.OutDir + "cut.bin",
                                            "ERROR: Input ended unexpectedly!", "ERROR: no `end' line",
                                            Incomplete(Settings.OutDir + "cut.bin", "no `end' line")},
                                           Whole("x.gif", Settings.OutDir + "x.gif",
                                                 "base64 part 1 of message 2 of " + in, Base64Lines(data.size()), data)}),
                                   2));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "x.gif"), data);
}

TEST_F(DecodeTest, NamesFromEncodedWordsAndUnusableNames)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(Mail({
        "Content-Type: application/octet-stream; name=\"=?iso-8859-1?Q?caf=E9?= =?utf-8?B?LnR4dA==?=\"\n"
        "Content-Transfer-Encoding: base64\n\n" + Base64("one"),
        "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment;\n filename*0*=iso-8859-1''%E9t%E9;\n filename*1=\".bin\"\n\n" + Base64("two"),
        "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"C:\\temp\\..\"\n\n" + Base64("three"),
    }));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({Whole("caf\xC3\xA9.txt", Settings.OutDir + "caf\xC3\xA9.txt",
                                                 "base64 part 1 of " + in, 1, "one"),
                                           Whole("\xC3\xA9t\xC3\xA9.bin", Settings.OutDir + "\xC3\xA9t\xC3\xA9.bin",
                                                 "base64 part 2 of " + in, 1, "two"),
                                           {" ", "ERROR: no usable file name in Content-Disposition: attachment; "
                                                 "filename=\"C:\\temp\\..\""}}),
                                   3));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "caf\xC3\xA9.txt"), "one");
}

TEST_F(DecodeTest, TextPartsWithoutANameAreNotWritten)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(Mail({
        "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n" + Base64("hello\n"),
        "Content-Type: text/html\nContent-Transfer-Encoding: quoted-printable\n\n<p>caf=C3=A9</p>\n",
        "Content-Type: application/pdf; name=doc.pdf\nContent-Transfer-Encoding: 7bit\n\n%PDF-1.4\n",
    }));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log, Processing(in, {"No encoded file found in " + in + "."}, 0));
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
}

TEST_F(DecodeTest, QuotedPrintablePartsKeepTheirBadEscapes)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(Mail({"Content-Type: text/plain; name=note.txt\n"
                                       "Content-Transfer-Encoding: quoted-printable\n\n"
                                       "caf=C3=A9 =3D fine=\nly joined\n100=% sure\n"}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    const std::string note = "caf\xC3\xA9 = finely joined\n100=% sure\n";
    EXPECT_EQ(host.log, Processing(in,
                                   {" ", "Creating note.txt as " + Settings.OutDir + "note.txt",
                                    "quoted-printable part 1 of " + in,
                                    "Kept 1 bad quoted-printable escapes in note.txt as they stand, the first on line 13.",
                                    "Line count: 4", "Decoded " + std::to_string(note.size()) + " bytes, CRC-32 " +
                                                         CrcOf(note) + "."},
                                   1));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "note.txt"), note);
}

TEST_F(DecodeTest, UnnamedPartsTakeTheirTypesExtension)
{
    Settings.OutDir = Folder("out");
    // An alias names the type the database knows; a type it does not know
    // at all, or only by a glob that is no extension, is .bin.
    TESTDATABASE database(dir / "data", Globs, "image/x-png image/png\n");
    const std::string in = Input(Mail({
        "Content-Type: image/x-png\nContent-Transfer-Encoding: base64\n\n" + Base64("png"),
        "Content-Type: application/x-tar\nContent-Transfer-Encoding: base64\n\n" + Base64("tar"),
        "Content-Type: application/x-unknown\nContent-Transfer-Encoding: base64\n\n" + Base64("bin"),
        "Content-Transfer-Encoding: base64\n\n" + Base64("text"),
    }));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(Listing(Settings.OutDir), (std::set<std::string>{"part-1.PNG", "part-2.tar", "part-3.bin"}));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "part-2.tar"), "tar");
}

TEST_F(DecodeTest, AFixedOutputPathTakesTheFirstPartOnly)
{
    Settings.OutPath = Folder("out") + "only.bin";
    const std::string in = Input(Mail({Attachment("one.bin", "one"), Attachment("two.bin", "two")}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({Whole("one.bin", Settings.OutPath, "base64 part 1 of " + in, 1, "one"),
                                           {" ", "ERROR: several files in " + in + "; use -d DIR"}}),
                                   2));
    EXPECT_EQ(ReadWholeFile(Settings.OutPath), "one");
}

TEST_F(DecodeTest, AStopDuringAPartWritesNothing)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(Mail({Attachment("big.bin", RandomBytes(100000, 11))}));
    host.onLog = [this](const std::string& line) {
        if (line.rfind("base64 part", 0) == 0)
            host.stop = true;
    };
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Stopped);
    EXPECT_EQ(host.log, Processing(in,
                                   {" ", "Creating big.bin as " + Settings.OutDir + "big.bin", "base64 part 1 of " + in,
                                    "Stopped by the user: " + Settings.OutDir + "big.bin not written."},
                                   1));
    EXPECT_TRUE(Listing(Settings.OutDir).empty());
}

TEST_F(DecodeTest, TheLineReadForASizeLineMayBeginAnotherSection)
{
    Settings.OutDir = Folder("out");
    const std::string in = Input(UuSection("a.txt", "abc", false) + "begin-base64 644 b.txt\nYWJj\n====\n");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({{" ", "Creating a.txt as " + Settings.OutDir + "a.txt", "Line count: 1",
                                            "Size check not done. No size data in input file.", "sums: 16556 1 3"},
                                           Whole("b.txt", Settings.OutDir + "b.txt", "begin-base64 section of " + in,
                                                 1, "abc")}),
                                   2));
}

TEST_F(DecodeTest, ABoundaryEndsAYencBodyAndKeepsTheNextPart)
{
    Settings.OutDir = Folder("out");
    const std::string data = RandomBytes(1000, 12);
    std::string yenc = "=ybegin line=128 size=" + std::to_string(data.size()) + " name=y.bin\n";
    size_t column = 0;
    for (unsigned char b : data.substr(0, 500)) {
        const unsigned char c = static_cast<unsigned char>(b + 42);
        if (c == 0 || c == '\n' || c == '\r' || c == '=') {
            yenc += '=';
            yenc += static_cast<char>(c + 64);
            column += 2;
        } else {
            yenc += static_cast<char>(c);
            ++column;
        }
        if (column >= 128) {
            yenc += '\n';
            column = 0;
        }
    }
    // The body is cut after half its bytes; the next part is whole.
    const std::string in = Input(Mail({"Content-Type: text/plain\n\n" + yenc, Attachment("after.bin", data)}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "ERROR: no =yend line for y.bin"), host.log.end());
    const Lines after = Whole("after.bin", Settings.OutDir + "after.bin", "base64 part 2 of " + in,
                              Base64Lines(data.size()), data);
    EXPECT_NE(std::search(host.log.begin(), host.log.end(), after.begin(), after.end()), host.log.end());
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "after.bin"), data);
}

TEST_F(DecodeTest, TextPartsInBase64AndQuotedPrintableAreReadForSections)
{
    Settings.OutDir = Folder("out");
    const std::string in = Fixtures + "textparts.eml";
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    // The quoted-printable uuencoded file's lines are '=' signs, escaped and
    // broken by soft line breaks; the last text part has no file and logs
    // nothing. yEnc line counts are the fixture's.
    std::string equals = MailBytes(90, 10);
    for (int i = 0; i < 30; ++i)
        equals += "\x75\xd7\x5d";
    const std::string out = Settings.OutDir;
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({Processing(in + ", text part 2",
                                           UuWhole("uu-b64.bin", out + "uu-b64.bin", MailBytes(1000, 7)), 1),
                                 Processing(in + ", text part 3", UuWhole("uu-qp.bin", out + "uu-qp.bin", equals), 1),
                                 Processing(in + ", text part 4",
                                           YencWhole("y-b64.bin", out + "y-b64.bin", MailBytes(3000, 8), 24), 1),
                                 Processing(in + ", text part 5",
                                           YencWhole("y-qp.bin", out + "y-qp.bin", MailBytes(2000, 9), 16), 1)}),
                         4));
    EXPECT_EQ(ReadWholeFile(out + "uu-b64.bin"), MailBytes(1000, 7));
    EXPECT_EQ(ReadWholeFile(out + "uu-qp.bin"), equals);
    EXPECT_EQ(ReadWholeFile(out + "y-b64.bin"), MailBytes(3000, 8));
    EXPECT_EQ(ReadWholeFile(out + "y-qp.bin"), MailBytes(2000, 9));
    EXPECT_EQ(Listing(out).size(), 4u);
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(DecodeTest, TextPartsInNestedMultipartsGoBesideTheInput)
{
    // No output folder: the files go beside the input, as its own would,
    // and the temporary files are gone afterwards.
    const std::string temporary = Folder("tmp");
    SCOPEDENV tmpdir("TMPDIR", temporary);
    const std::string in = Input(ReadWholeFile(Fixtures + "nestedtext.eml"), "nested.eml");
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    const std::string beside = dir / "";
    EXPECT_EQ(host.log,
              Processing(in,
                         Joined({Processing(in + ", text part 1.1",
                                           UuWhole("alternative.bin", beside + "alternative.bin", MailBytes(200, 11)),
                                           1),
                                 Processing(in + ", text part 2.1",
                                           YencWhole("forwarded.bin", beside + "forwarded.bin", MailBytes(500, 12), 4),
                                           1)}),
                         2));
    EXPECT_EQ(ReadWholeFile(beside + "alternative.bin"), MailBytes(200, 11));
    EXPECT_EQ(ReadWholeFile(beside + "forwarded.bin"), MailBytes(500, 12));
    EXPECT_TRUE(Listing(temporary).empty());
}

TEST_F(DecodeTest, TextPartsOfAMailboxCountInTheSet)
{
    Settings.OutDir = Folder("out");
    const std::string one = RandomBytes(100, 13);
    const std::string two = RandomBytes(70, 14);
    // A message's own text, and a part of a multipart whose body starts
    // right after its header block, with no empty line between them.
    const std::string box = Input("From a@example.org Mon Jan  1 00:00:00 2024\nSubject: one\nMIME-Version: 1.0\n" +
                                      TextPart("quoted-printable", QuotedPrintable(UuSection("one.bin", one, false))) +
                                      "\nFrom b@example.org Mon Jan  1 00:00:01 2024\nSubject: two\n" +
                                      "Content-Type: multipart/mixed; boundary=b\n\n--b\n" +
                                      "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n" +
                                      Base64("Hello\n" + YencSingle("two.bin", two)) + "--b--\n",
                                  "box.mbox");
    const std::string plain = Input(UuSection("three.bin", "abc", false), "plain.uue");
    EXPECT_EQ(DecodeInputSet(Settings, {{box, box}, {plain, plain}}, host), DecodeResult::Complete);
    const std::string out = Settings.OutDir;
    const Lines expected = Joined(
        {Processing(box,
                    Joined({Processing(box + ", text part 1 of message 1", UuWhole("one.bin", out + "one.bin", one), 1),
                            Processing(box + ", text part 1 of message 2",
                                      YencWhole("two.bin", out + "two.bin", two, 1), 1)}),
                    2),
         Processing(plain, UuWhole("three.bin", out + "three.bin", "abc"), 1),
         {" ", "Decoded 3 files from 2 inputs: 3 complete, 0 with bad checksums, 0 partial or not written."}});
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(ReadWholeFile(out + "one.bin"), one);
    EXPECT_EQ(ReadWholeFile(out + "two.bin"), two);
}

TEST_F(DecodeTest, WhatATextPartsTextComesToIsTheInputs)
{
    const std::string bytes = "some bytes";
    std::string badCrc = YencSingle("crc.bin", bytes);
    badCrc.replace(badCrc.find("crc32=") + 6, 8, "00000000");
    std::string junk = Base64("Text\n" + UuSection("junk.bin", bytes, false));
    junk.insert(10, "*");
    struct Case {
        const char* what;
        std::string part;
        DecodeResult result;
        // What the text part logs, and its input's count.
        Lines log;
        int count;
    } cases[] = {
        {"a begin line with no body", TextPart("base64", Base64("begin 644 x.bin\nnot data\n")),
         DecodeResult::Incomplete, {}, 0},
        {"a bad CRC", TextPart("base64", Base64(badCrc)), DecodeResult::BadChecksums, {}, 1},
        {"junk in the base64", TextPart("base64", junk), DecodeResult::Complete, {}, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        host = RECORDINGHOST();
        Settings.OutDir = Folder(std::string("out-") + std::to_string(&c - cases));
        const std::string in = Input(Mail({c.part}));
        const std::string text = in + ", text part 1";
        EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), c.result);
        const std::string out = Settings.OutDir;
        if (c.result == DecodeResult::Incomplete) {
            EXPECT_EQ(host.log, Processing(in, Joined({Processing(text, {"No encoded file found in " + text + "."}, 0),
                                                       {"No encoded file found in " + in + "."}}),
                                           0));
            EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::NoSection, text, 0, ""},
                                                           {FailureKind::NoSection, in, 0, ""}}));
        } else if (c.result == DecodeResult::BadChecksums) {
            EXPECT_NE(std::find(host.log.begin(), host.log.end(), "Processing input file: " + text), host.log.end());
            EXPECT_EQ(ReadWholeFile(out + "crc.bin"), bytes);
            EXPECT_EQ(host.log.back(), "Processed 1 output file.");
        } else {
            const Lines skipped = {"Skipped 1 characters outside base64 in " + text + ", the first on line " +
                                   std::to_string(LineOf(ReadWholeFile(in), "*")) + "."};
            EXPECT_EQ(host.log, Processing(in, Joined({skipped, Processing(text, UuWhole("junk.bin", out + "junk.bin",
                                                                                         bytes), 1)}),
                                           1));
            EXPECT_EQ(ReadWholeFile(out + "junk.bin"), bytes);
        }
    }
}

TEST_F(DecodeTest, ATemporaryFolderThatFailsLosesOnlyTextsWithSections)
{
    Settings.OutDir = Folder("out");
    SCOPEDENV tmpdir("TMPDIR", dir / "missing");
    // A short text and one long enough to be written out while it is read.
    std::string words;
    while (words.size() < 200000)
        words += "Just words, and the word begin at the end of a line: begin\n";
    const std::string plain = Input(Mail({TextPart("base64", Base64("Just words.\n")),
                                          TextPart("quoted-printable", words), Attachment("a.bin", "abc")}));
    EXPECT_EQ(DecodeInputFile(Settings, plain.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(host.log,
              Processing(plain, Whole("a.bin", Settings.OutDir + "a.bin", "base64 part 3 of " + plain, 1, "abc"), 1));
    host = RECORDINGHOST();
    const std::string lost = Input(Mail({TextPart("quoted-printable", QuotedPrintable(UuSection("b.bin", "abc")))}),
                                   "lost.eml");
    EXPECT_EQ(DecodeInputFile(Settings, lost.c_str(), host), DecodeResult::Incomplete);
    const std::string text = lost + ", text part 1";
    EXPECT_EQ(host.log, Processing(lost,
                                   {" ", "ERROR: could not keep " + text +
                                             " in the temporary folder: No such file or directory"},
                                   1));
    EXPECT_EQ(host.failures, (std::vector<FAILURE>{{FailureKind::WriteFailed, text, ENOENT, {}}}));
}

TEST_F(DecodeTest, AFixedOutputPathTakesNoTextPartAfterAFile)
{
    Settings.OutPath = Folder("out") + "only.bin";
    const std::string in =
        Input(Mail({Attachment("one.bin", "one"), TextPart("base64", Base64(UuSection("two.bin", "two")))}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Incomplete);
    EXPECT_EQ(host.log, Processing(in,
                                   Joined({Whole("one.bin", Settings.OutPath, "base64 part 1 of " + in, 1, "one"),
                                           {" ", "ERROR: several files in " + in + "; use -d DIR"}}),
                                   2));
    EXPECT_EQ(ReadWholeFile(Settings.OutPath), "one");
}

TEST_F(DecodeTest, AFileFarIntoALongTextPartIsFound)
{
    Settings.OutDir = Folder("out");
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "Line " + std::to_string(i) + " of a long letter; the file comes at its end.\n";
    const std::string bytes = RandomBytes(5000, 15);
    const std::string in =
        Input(Mail({TextPart("quoted-printable", QuotedPrintable(text + UuSection("far.bin", bytes, false)))}));
    EXPECT_EQ(DecodeInputFile(Settings, in.c_str(), host), DecodeResult::Complete);
    EXPECT_EQ(host.log,
              Processing(in,
                         Processing(in + ", text part 1", UuWhole("far.bin", Settings.OutDir + "far.bin", bytes), 1),
                         1));
    EXPECT_EQ(ReadWholeFile(Settings.OutDir + "far.bin"), bytes);
}
