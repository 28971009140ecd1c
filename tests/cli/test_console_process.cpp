// zoltwork-cli as a shell user meets it: standard streams, pipes that close,
// terminals, options as getopt_long reads them, and exit statuses. One row
// per case: the files it starts with, the run, and what must hold after.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console_run.h"
#include "testutil.h"

namespace {

// Data characters carry six bits each as their code minus 32. The first, '#' (35), gives a length
// of 3 bytes; "86)C" gives 24, 22, 9, 35, which joined are 0x61 0x62 0x63, "abc". The "`" line has
// length 0 and closes the data. The lines end in CRLF, so a comparison of encoder output with this
// text checks the line ends too.
const char AbcText[] = "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n";
// The same shape with other bytes: ">'EZ" gives 30, 7, 37, 58, which is "xyz". The two texts
// joined make an input with two sections.
const char XyzText[] = "begin 600 xyz.txt\r\n#>'EZ\r\n`\r\nend\r\nsize 3\r\n";
// Three bytes of data, but a size line that says 4, so the section decodes to "abc" and then fails
// its size test.
const char BadSizeText[] = "begin 600 abc.txt\r\n#86)C\r\n`\r\nend\r\nsize 4\r\n";
// One more character follows the four data characters. '!' has the value 1, while the bytes of
// "abc" add up to 294, or 38 modulo 64. The text is for the row that switches checks off. It has
// no size line, so nothing else in it can fail.
const char BadChecksumText[] = "begin 600 abc.txt\r\n#86)C!\r\n`\r\nend\r\n";

// Random bytes and their encoded text, made once by the program itself.
struct BIGFILE {
    std::string bytes;
    std::string text;
};

// Built on the first call and kept until the process ends, so the encoder runs once however many
// rows use it. The reference stays valid for the whole test.
const BIGFILE& Big()
{
    // A static initialised by a lambda called on the spot. The temporary folder is gone once the
    // lambda returns; just the two strings remain.
    static BIGFILE big = [] {
        BIGFILE b;
        // Encoding makes four characters of three bytes, so 6 MiB becomes more than 8 MiB of text.
        // That is far more than a pipe holds, so a reader that stops early or input that pauses is
        // met in the middle of the job.
        b.bytes = RandomBytes(6 * 1024 * 1024, 11);
        TempDir dir;
        WriteWholeFile(dir / "big.bin", b.bytes);
        CONSOLERUN run;
        run.args = {"encode", "--no-settings", "big.bin"};
        run.cwd = dir.path;
        RunConsole(run);
        // The encoded file is looked for under two names, with the input's extension kept and then
        // with it replaced. If neither gives any text, it stays empty, and the ASSERT_FALSE at the
        // top of the table test reports that.
        b.text = ReadWholeFile(dir / "big.bin.uue");
        if (b.text.empty())
            b.text = ReadWholeFile(dir / "big.uue");
        return b;
    }();
    return big;
}

// A file split in three parts, each part a file of its own with mail
// headers around it, as they come from a news reader.
std::vector<std::string> ThreeParts(const std::string& text)
{
    // Cuts the text in three pieces: up to and including the begin line, the data lines, and the
    // rest from the "`" line on. In AbcText the begin line takes 19 characters, so body is 19; the
    // data line takes 7, so end is 26. For an empty text npos + 1 wraps to 0, both offsets are 0
    // and the loop does not run.
    const size_t begin = text.find("begin ");
    const size_t body = text.find('\n', begin) + 1;
    const size_t end = text.find("\n`\r\n") + 1;
    std::vector<std::string> lines;
    // Each line keeps its CRLF, so the lines put together again give the same bytes.
    for (size_t at = body; at < end;) {
        const size_t next = text.find('\n', at) + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    const size_t third = lines.size() / 3;
    std::string parts[3];
    // Must come before the loop, which appends data lines after this header and begin line. The
    // other two parts get their headers put in front after the loop.
    parts[0] = "From: a@example.org\r\nSubject: big.bin (1/3)\r\n\r\n" + text.substr(0, body);
    for (size_t i = 0; i < lines.size(); ++i)
        parts[i < third ? 0 : i < 2 * third ? 1 : 2] += lines[i];
    // A mail signature straight after data lines. Once the parts are joined, it and the next
    // headers stand in the middle of the section, where the decoder has to pass over them.
    parts[0] += "\r\n-- \r\nsignature\r\n";
    parts[1] = "From: a@example.org\r\nSubject: big.bin (2/3)\r\n\r\n" + parts[1] + "\r\n";
    // Only the last part has the "`" line and what follows it, so the section is complete only
    // when the three parts are read in order.
    parts[2] = "From: a@example.org\r\nSubject: big.bin (3/3)\r\n\r\n" + parts[2] + text.substr(end);
    return {parts[0], parts[1], parts[2]};
}

// Matches a whole line, not a piece of one: in "ab\n" the line "b" is not found. The newline put
// in front lets the first line match as well. A last line without its newline does not count, nor
// does one that ends in CRLF.
bool HasLine(const std::string& out, const std::string& line)
{
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// POSIX umask() can be read only by setting it, so the mask is set to 0 and put back at once. It
// belongs to the whole process: a file made by another thread between the two calls would get
// unmasked permissions.
mode_t Umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

using CHECK = std::function<void(const CONSOLERESULT&, const std::string& dir)>;

// One row of the table, filled by position, so the order of the fields matters. The default on
// links, the last field, lets rows without links leave it out.
struct CASE {
    const char* what;
    // Keys are paths relative to the folder, and parent folders are made as needed. The name
    // ".keep" is special: its folder is made but no file is written, so {"out/.keep", ""} means an
    // empty folder out.
    std::map<std::string, std::string> files;  // in the case's folder
    // The loop sets cwd on a copy of this; a folder given in a row would be replaced.
    CONSOLERUN run;
    // The rows expect 0 for success, 1 for a failure, 2 for bad usage and 130 after Ctrl+C.
    int status;
    // Gets the result and the full path of the case's folder. The checks capture nothing, so the
    // folder must be passed in, both to find files and to build the full paths that some messages
    // contain.
    CHECK check;
    std::map<std::string, std::string> links = {};  // name: target, in the case's folder
};

// The start of each run in the table. The helpers below take a run by value, change a few fields
// and return it, so they can be nested around this call.
CONSOLERUN Args(std::vector<std::string> args)
{
    CONSOLERUN run;
    run.args = std::move(args);
    return run;
}

// Input and noInput have to change together: the flag tells whether standard input has data to
// give, and filling input alone would leave it as it was.
CONSOLERUN WithInput(CONSOLERUN run, const std::string& input)
{
    run.input = input;
    run.noInput = false;
    return run;
}

// The input comes in two halves a while apart, so the job runs longer than
// the progress line waits.
CONSOLERUN Slow(CONSOLERUN run, const std::string& input, bool errorTerminal)
{
    run = WithInput(std::move(run), input);
    // Rows that expect no progress line use the same pause as the row that expects one. Without it
    // a fast job could pass them merely by ending early.
    run.inputPause = 1.3;
    run.errorTerminal = errorTerminal;
    return run;
}

// For runs that start without an open standard output, where the expected reason for a failed
// write is EBADF.
CONSOLERUN Closed(CONSOLERUN run)
{
    run.outputClosed = true;
    return run;
}

CONSOLERUN OnTerminal(CONSOLERUN run)
{
    run.outputTerminal = true;
    return run;
}

// Ctrl+C once the section's file is being written, while the rest of the
// input is still to come (pause seconds after the start).
CONSOLERUN Interrupted(CONSOLERUN run, double pause)
{
    run = Slow(std::move(run), Big().text, false);
    // Has to follow Slow, which sets its own pause of 1.3 seconds.
    run.inputPause = pause;
    // The signal waits for a text in the output, so that text must arrive while the job is still
    // running. On a pipe the log may be held back; the row on the held-back log therefore sends
    // its signal at a fixed time instead.
    run.outputTerminal = true;
    run.signal = SIGINT;
    run.signalAfter = "Creating big.bin as ";
    return run;
}

// Rows pass either the name of their own input in the case's folder or /dev/full.
CONSOLERUN AppendedTo(CONSOLERUN run, const std::string& file)
{
    run.outputFile = file;
    return run;
}

// The number of lines the reader takes before it closes its end, as head does. With 0 the pipe is
// closed before any log is read.
CONSOLERUN OutputLines(CONSOLERUN run, int lines)
{
    run.outputLines = lines;
    return run;
}

// What cat would send down a pipe, with nothing added between the parts.
std::string Joined(const std::vector<std::string>& parts)
{
    std::string all;
    for (const auto& p : parts)
        all += p;
    return all;
}

// Builds the table, then runs each row in a folder of its own and hands the result to the row's
// check. Rows share only the constants and the big file, so a row can be added or moved without
// touching the others.
TEST(ConsoleProcess, StreamsOptionsAndStatuses)
{
    TempDir dir;
    const std::vector<std::string> parts = ThreeParts(Big().text);
    ASSERT_FALSE(Big().text.empty());
    const std::vector<CASE> cases = {
        {"stdin decode: no file and a pipe on standard input, shown as -, files in the current folder",
         {}, WithInput(Args({"decode", "--no-settings"}), AbcText), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Standard input has no name, so the log shows "-". The name of the file written
             // comes from the begin line.
             EXPECT_TRUE(HasLine(r.out, "Processing input file: -")) << r.out;
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt"), "abc");
             EXPECT_EQ(r.err, "");
         }},
        {"no file with a terminal on standard input is bad usage", {},
         [] {
             // A lambda called on the spot sets a field that has no helper of its own.
             CONSOLERUN run = Args({"decode", "--no-settings"});
             run.inputTerminal = true;
             return run;
         }(),
         2,
         [](const CONSOLERESULT& r, const std::string&) {
             // rfind with position 0 can match only at the start of the string, so this means
             // "starts with" and leaves the rest of the message free.
             EXPECT_EQ(r.err.rfind("zoltwork-cli: no input files", 0), 0u) << r.err;
             EXPECT_EQ(r.out, "");
         }},
        {"decode - into a folder", {{"out/.keep", ""}},
         WithInput(Args({"decode", "--no-settings", "-o", "out", "-"}), AbcText), 0,
         [](const CONSOLERESULT&, const std::string& d) {
             EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc");
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
         }},
        {"-o -: every section's bytes in order on standard output, the log on standard error",
         {{"in.uue", std::string(AbcText) + "junk\r\n" + XyzText}},
         Args({"decode", "--no-settings", "-o", "-", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The junk line between the sections must not reach the data, and neither must any
             // log line.
             EXPECT_EQ(r.out, "abcxyz");
             EXPECT_TRUE(HasLine(r.err, "Processed 2 output files.")) << r.err;
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
             EXPECT_FALSE(FileExists(d + "/xyz.txt"));
         }},
        {"--stdout on decode", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "--stdout", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(r.out, "abc");
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
         }},
        {"encode --stdout", {{"abc.txt", "abc"}},
         Args({"encode", "--no-settings", "--no-table", "--stdout", "abc.txt"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Compares the whole text, from the mode in the begin line to the size line. AbcText
             // holds no table, so rows that compare with it pass --no-table.
             EXPECT_EQ(r.out, AbcText);
             EXPECT_NE(r.err.find("Encoding complete. 1 lines, 3 bytes."), std::string::npos) << r.err;
             // Counts the entries in the folder. The 1 is the input itself, so no output file was
             // written beside it.
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 1);
         }},
        {"encode --overwrite replaces every output, though the save picker moves the current folder",
         {{"a.txt", "abc"}, {"b.txt", "xyz"}, {"out/a.txt.uue", "old"}, {"out/b.txt.uue", "old"}},
         Args({"encode", "--no-settings", "--no-table", "--overwrite", "-o", "out", "a.txt", "b.txt"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Sixteen characters reach just past the name: 10 for "begin 600 ", 5 for "a.txt" and
             // 1 for the CR. The old content "old" cannot match. The second file matters most,
             // since the relative folder out has to mean the same place after the first save.
             EXPECT_EQ(ReadWholeFile(d + "/out/a.txt.uue").substr(0, 16), "begin 600 a.txt\r") << r.out << r.err;
             EXPECT_EQ(ReadWholeFile(d + "/out/b.txt.uue").substr(0, 16), "begin 600 b.txt\r");
         }},
        {"encode - with --name: the begin line's name, mode 600", {},
         WithInput(Args({"encode", "--no-settings", "--no-table", "--name", "abc.txt", "-"}), "abc"), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The name serves twice: as the name in the begin line and, with .uue added, as the
             // name of the output file.
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt.uue"), AbcText) << r.out << r.err;
         }},
        {"encode - without --name is bad usage", {},
         WithInput(Args({"encode", "--no-settings", "-"}), "abc"), 2,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_NE(r.err.find("--name"), std::string::npos) << r.err;
             EXPECT_EQ(r.out, "");
             // The row starts with no files, so 0 entries means that nothing was created before
             // the usage error.
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 0);
         }},
        {"a missing input: standard error names it and the reason, once", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "missing.uue", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Comparing the whole of standard error proves both the wording and that it is said
             // once. The next input is still decoded, yet the status stays 1.
             EXPECT_EQ(r.err, "zoltwork-cli: missing.uue: No such file or directory\n");
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt"), "abc");
         }},
        {"an input with no section", {{"in.uue", "hello\r\n"}}, Args({"decode", "--no-settings", "in.uue"}),
         1,
         [](const CONSOLERESULT& r, const std::string&) {
             // The reason is left open and only the start is fixed; the single newline counted
             // below shows that there is one report.
             EXPECT_EQ(r.err.rfind("zoltwork-cli: in.uue: ", 0), 0u) << r.err;
             EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
         }},
        {"a begin name holding ERROR", {{"in.uue", "begin 600 ERRORS.TXT\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n"}},
         Args({"decode", "--no-settings", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The name appears in the log, so a failure must not be recognised by the word ERROR
             // in a log line.
             EXPECT_EQ(ReadWholeFile(d + "/ERRORS.TXT"), "abc");
             EXPECT_EQ(r.err, "");
         }},
        {"a failure is reported once on standard error, the log stays on standard output",
         {{"in.uue", BadSizeText}}, Args({"decode", "--no-settings", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             // The same failure takes two forms: here with the program and input named, and in the
             // log as a line that begins with ERROR.
             EXPECT_EQ(r.err, "zoltwork-cli: in.uue: file should have been 4 bytes long but was 3.\n");
             EXPECT_TRUE(HasLine(r.out, "ERROR: file should have been 4 bytes long but was 3.")) << r.out;
         }},
        {"with the log on standard error its line is the report", {{"in.uue", BadSizeText}},
         Args({"decode", "--no-settings", "-o", "-", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             EXPECT_EQ(CountOf(r.err, "ERROR: file should have been 4 bytes"), 1u) << r.err;
             // The log is already on standard error here, so a separate report would tell the
             // failure twice.
             EXPECT_EQ(r.err.find("zoltwork-cli:"), std::string::npos) << r.err;
         }},
        {"a section whose file cannot be created fails", {{"in.uue", "begin 600 sub\r\n#86)C\r\n`\r\nend\r\n"},
                                                          {"sub/.keep", ""}},
         Args({"decode", "--no-settings", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The begin line names sub, which the row has made a folder, so opening it for
             // writing fails with EISDIR. Using strerror keeps the expected text equal to that of
             // the C library in use.
             EXPECT_EQ(r.err.rfind("zoltwork-cli: " + d + "/sub: " + strerror(EISDIR) + "\n", 0), 0u) << r.err;
             EXPECT_TRUE(std::filesystem::is_directory(d + "/sub"));
         }},
        {"| head -1 on a big decode: the log is lost, the file is whole", {{"big.uue", Big().text}},
         OutputLines(Args({"decode", "--no-settings", "big.uue"}), 1), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // A log that nobody reads is no reason to fail: the write error on the pipe must not
             // end the decode or change the status.
             EXPECT_EQ(ReadWholeFile(d + "/big.bin"), Big().bytes) << r.err;
         }},
        {"a log into a pipe closed before the start", {{"big.uue", Big().text}},
         OutputLines(Args({"decode", "--no-settings", "big.uue"}), 0), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(ReadWholeFile(d + "/big.bin"), Big().bytes) << r.err;
             EXPECT_EQ(r.err, "");
         }},
        {"-o - | head -1 on a big decode: the broken data stream is a failure", {{"big.uue", Big().text}},
         OutputLines(Args({"decode", "--no-settings", "-q", "-o", "-", "big.uue"}), 1), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Here standard output carries the file's data, so the same broken pipe loses
             // something and counts as a failure. -q keeps the log off standard error, which
             // allows an exact comparison.
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: Broken pipe\n");
             EXPECT_FALSE(FileExists(d + "/big.bin"));
         }},
        {"-o - appended to its own input is refused", {{"in.uue", AbcText}},
         AppendedTo(Args({"decode", "--no-settings", "-q", "-o", "-", "in.uue"}), "in.uue"), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Output appended to the input would be read again as input. The next check shows
             // that the refusal comes before a single byte is written.
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: it is the input file\n");
             EXPECT_EQ(ReadWholeFile(d + "/in.uue"), AbcText);
         }},
        {"-o - with standard output closed names it and the reason", {{"in.uue", AbcText}},
         Closed(Args({"decode", "--no-settings", "-q", "-o", "-", "in.uue"})), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: " + std::string(strerror(EBADF)) + "\n");
         }},
        {"encode --stdout with standard output closed names it and the reason", {{"abc.txt", "abc"}},
         Closed(Args({"encode", "--no-settings", "-q", "--stdout", "abc.txt"})), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: " + std::string(strerror(EBADF)) + "\n");
         }},
        {"a closed standard output is never taken for the input", {{"abc.txt", "abc"}},
         Closed(Args({"encode", "--no-settings", "-q", "abc.txt"})), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // With descriptor 1 closed, the next file opened can receive that number, as POSIX
             // hands out the lowest free one. A test of whether standard output is the input could
             // then match the input itself and refuse a good run.
             EXPECT_EQ(r.err, "");
             EXPECT_TRUE(FileExists(d + "/abc.txt.uue"));
         }},
        {"encode --stdout appended to its own input is refused", {{"abc.txt", "abc"}},
         AppendedTo(Args({"encode", "--no-settings", "-q", "--stdout", "abc.txt"}), "abc.txt"), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: it is the input file\n");
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt"), "abc");
         }},
        {"a data stream that fills its disk is a failure", {{"in.uue", AbcText}},
         AppendedTo(Args({"decode", "--no-settings", "-q", "-o", "-", "in.uue"}), "/dev/full"), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             // On Linux each write to /dev/full fails with ENOSPC, which stands in for a full
             // disk.
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: No space left on device\n");
         }},
        {"-q: no log, failures only", {{"in.uue", std::string(BadSizeText) + XyzText}},
         Args({"decode", "--no-settings", "-q", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(r.out, "");
             EXPECT_EQ(r.err, "zoltwork-cli: in.uue: file should have been 4 bytes long but was 3.\n");
             // A section that fails does not stop the ones after it in the same input.
             EXPECT_EQ(ReadWholeFile(d + "/xyz.txt"), "xyz");
         }},
        {"-oDIR", {{"in.uue", AbcText}, {"out/.keep", ""}}, Args({"decode", "--no-settings", "-oout", "in.uue"}),
         0, [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc"); }},
        {"--output-dir=DIR", {{"in.uue", AbcText}, {"out/.keep", ""}},
         Args({"decode", "--no-settings", "--output-dir=out", "in.uue"}), 0,
         [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc"); }},
        {"--output-dir DIR after the file", {{"in.uue", AbcText}, {"out/.keep", ""}},
         Args({"decode", "in.uue", "--output-dir", "out", "--no-settings"}), 0,
         [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc"); }},
        {"abbreviations", {{"in.uue", BadChecksumText}, {"out/.keep", ""}},
         Args({"decode", "--no-set", "--no-checks", "--outp", "out", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // "--no-set" and "--outp" are cut short but still fit one option only. The input has
             // a bad character after its data, so the result also depends on "--no-checks" being
             // understood.
             EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc") << r.out << r.err;
         }},
        {"options before the command, one of them with its value in the next word",
         {{"in.uue", AbcText}, {"out/.keep", ""}}, Args({"--no-settings", "-qo", "out", "decode", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // In "-qo" the q takes no value and the o takes the next word. Were "out" not taken
             // as its value, it would stand where the command is expected.
             EXPECT_EQ(ReadWholeFile(d + "/out/abc.txt"), "abc");
             EXPECT_EQ(r.out, "");
         }},
        {"a shortened long option before the command takes the next word", {},
         WithInput(Args({"--na", "abc.txt", "--no-settings", "encode", "--no-table", "-"}), "abc"), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The search for the command has to know that the shortened "--na" takes a value, or
             // "abc.txt" would be read as the command.
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt.uue"), AbcText) << r.out << r.err;
         }},
        {"an ambiguous abbreviation is bad usage", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "--no-check", "in.uue"}), 2,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The message has to name the option as typed, and nothing may be decoded on a guess.
             EXPECT_NE(r.err.find("--no-check"), std::string::npos) << r.err;
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
         }},
        {"-- ends the options", {{"-q", AbcText}}, Args({"decode", "--no-settings", "--", "-q"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt"), "abc");
             // A log on standard output shows that "-q" was taken as a file name and not as the
             // quiet option.
             EXPECT_NE(r.out, "");
         }},
        {"--version", {}, Args({"--version"}), 0,
         [](const CONSOLERESULT& r, const std::string&) {
             // The text is compared as a whole, so a change of version or licence text in the
             // program needs the same change here.
             EXPECT_EQ(r.out, "zoltwork-cli 1.0.0\nCopyright (C) 2026 The Zolterra developers\n"
                              "License MIT: <https://opensource.org/licenses/MIT>\n");
         }},
        {"--version on a full standard output is a failure", {}, AppendedTo(Args({"--version"}), "/dev/full"), 1,
         [](const CONSOLERESULT& r, const std::string&) {
             EXPECT_EQ(r.err, "zoltwork-cli: standard output: No space left on device\n");
         }},
        {"--help starts with Usage: and lists the exit statuses", {}, Args({"decode", "--help"}), 0,
         [](const CONSOLERESULT& r, const std::string&) {
             EXPECT_EQ(r.out.rfind("Usage:", 0), 0u) << r.out;
             // The spaces around each number matter: "\n  1 " does not match the line for 130, so
             // each status needs a line of its own.
             for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
                 EXPECT_NE(r.out.find(status), std::string::npos) << status;
             EXPECT_NE(r.out.find("cat part1.txt part2.txt part3.txt | zoltwork-cli decode -"), std::string::npos);
         }},
        {"a missing -d folder is created with its parents", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "-d", "new/deeper", "in.uue"}), 0,
         [](const CONSOLERESULT&, const std::string& d) {
             EXPECT_EQ(ReadWholeFile(d + "/new/deeper/abc.txt"), "abc");
             struct stat info;
             ASSERT_EQ(stat((d + "/new").c_str(), &info), 0);
             // The program inherits the umask of the test process. With 022 the folder gets 0755,
             // with 077 it gets 0700. The mask 0777 on the left drops the file type bits from
             // st_mode.
             EXPECT_EQ(info.st_mode & 0777, 0755 & ~Umask());
         }},
        {"a -d folder that cannot be created is a failure", {{"in.uue", AbcText}, {"file", "x"}},
         Args({"decode", "--no-settings", "--output-dir=file/sub", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // "file" is a regular file, so no folder can be made below it. The arguments are well
             // formed, hence status 1; in the next row the path given is itself a file, which is
             // status 2.
             EXPECT_EQ(r.err, "zoltwork-cli: " + d + "/file/sub: Not a directory\n");
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
         }},
        {"-d naming a file is bad usage", {{"in.uue", AbcText}, {"out", "x"}},
         Args({"decode", "--no-settings", "-d", "out", "in.uue"}), 2,
         [](const CONSOLERESULT&, const std::string& d) {
             EXPECT_FALSE(FileExists(d + "/abc.txt"));
             EXPECT_EQ(ReadWholeFile(d + "/out"), "x");
         }},
        {"decode -o FILE: the one file under that name, no folder", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "-o", "out.bin", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_TRUE(HasLine(r.out, "Creating abc.txt as " + d + "/out.bin")) << r.out;
             EXPECT_EQ(ReadWholeFile(d + "/out.bin"), "abc");
             // The two entries are in.uue and out.bin, so no temporary file or folder is left.
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 2);
         }},
        {"decode -o FILE: a second section is passed over", {{"in.uue", std::string(AbcText) + XyzText}},
         Args({"decode", "--no-settings", "-o", "out.bin", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The log gives the full path of the input, while the report on standard error gives
             // the name as typed.
             EXPECT_TRUE(HasLine(r.out, "ERROR: several files in " + d + "/in.uue; use -d DIR")) << r.out;
             EXPECT_EQ(r.err, "zoltwork-cli: in.uue: several files; use -d DIR\n");
             // The first section is written and kept; only the second is passed over, though the
             // status still tells of a failure.
             EXPECT_EQ(ReadWholeFile(d + "/out.bin"), "abc");
             EXPECT_FALSE(FileExists(d + "/xyz.txt"));
         }},
        {"decode -o FILE keeps an existing file", {{"in.uue", AbcText}, {"out.bin", "old"}},
         Args({"decode", "--no-settings", "-o", "out.bin", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(r.err, "zoltwork-cli: " + d + "/out.bin: file exists, passed over (--overwrite replaces it)\n");
             EXPECT_EQ(ReadWholeFile(d + "/out.bin"), "old");
         }},
        {"decode -o FILE --overwrite replaces it with a whole file", {{"in.uue", AbcText}, {"out.bin", "old"}},
         Args({"decode", "--no-settings", "--overwrite", "-o", "out.bin", "in.uue"}), 0,
         [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/out.bin"), "abc"); }},
        {"decode -o FILE --overwrite keeps it beside a partial file", {{"in.uue", BadSizeText}, {"out.bin", "old"}},
         Args({"decode", "--no-settings", "--overwrite", "-o", "out.bin", "in.uue"}), 1,
         [](const CONSOLERESULT&, const std::string& d) {
             // The old file may be replaced only by a whole one. Since the size test fails, the
             // bytes decoded so far go to a second file with .partial added.
             EXPECT_EQ(ReadWholeFile(d + "/out.bin"), "old");
             EXPECT_EQ(ReadWholeFile(d + "/out.bin.partial"), "abc");
         }},
        {"decode -o LINK --overwrite replaces the link, never its target", {{"in.uue", AbcText}, {"target", "old"}},
         Args({"decode", "--no-settings", "--overwrite", "-o", "link", "in.uue"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Opening the link for writing would change the file it points to. The old text in
             // target shows that the link itself was replaced.
             EXPECT_EQ(ReadWholeFile(d + "/target"), "old") << r.out;
             EXPECT_FALSE(std::filesystem::is_symlink(d + "/link"));
             EXPECT_EQ(ReadWholeFile(d + "/link"), "abc");
         },
         {{"link", "target"}}},
        {"encode -o FILE: the text under that name, the begin line with the input's", {{"abc.txt", "abc"}},
         Args({"encode", "--no-settings", "--no-table", "-o", "text", "abc.txt"}), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_TRUE(HasLine(r.out, "Encoding abc.txt as " + d + "/text.")) << r.out;
             // AbcText has "abc.txt" in its begin line, so -o changes the name of the output file
             // but not the name stored in the text.
             EXPECT_EQ(ReadWholeFile(d + "/text"), AbcText);
             EXPECT_FALSE(FileExists(d + "/abc.txt.uue"));
         }},
        {"encode -o FILE keeps an existing file", {{"abc.txt", "abc"}, {"text", "old"}},
         Args({"encode", "--no-settings", "-o", "text", "abc.txt"}), 1,
         [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/text"), "old"); }},
        {"encode -o FILE --overwrite replaces it", {{"abc.txt", "abc"}, {"text", "old"}},
         Args({"encode", "--no-settings", "--no-table", "--overwrite", "-o", "text", "abc.txt"}), 0,
         [](const CONSOLERESULT&, const std::string& d) { EXPECT_EQ(ReadWholeFile(d + "/text"), AbcText); }},
        {"decode -o naming its own input is refused, --overwrite or not", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "--overwrite", "-o", "in.uue", "in.uue"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Even --overwrite may not replace the input, since that would destroy the data still
             // being read.
             EXPECT_EQ(r.err, "zoltwork-cli: in.uue: it is the input file\n");
             EXPECT_EQ(ReadWholeFile(d + "/in.uue"), AbcText);
         }},
        {"encode -o naming its own input is refused, --overwrite or not", {{"abc.txt", "abc"}},
         Args({"encode", "--no-settings", "--overwrite", "-o", "abc.txt", "abc.txt"}), 1,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_EQ(r.err, "zoltwork-cli: abc.txt: output file is the input file: abc.txt\n");
             EXPECT_EQ(ReadWholeFile(d + "/abc.txt"), "abc");
         }},
        {"the last of -o, -d and --stdout holds", {{"in.uue", AbcText}},
         Args({"decode", "--no-settings", "--stdout", "-o", "out.bin", "-d", "dir", "in.uue"}), 0,
         [](const CONSOLERESULT&, const std::string& d) {
             // The folder dir is not there at the start; as the last of the three, -d creates it,
             // and the earlier two have no effect.
             EXPECT_EQ(ReadWholeFile(d + "/dir/abc.txt"), "abc");
             EXPECT_FALSE(FileExists(d + "/out.bin"));
         }},
        {"three parts in three files joined through standard input",
         {}, WithInput(Args({"decode", "--no-settings", "-"}), Joined(parts)), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // Equal bytes show that the mail headers and the signature between the parts were
             // passed over without losing a data line.
             EXPECT_EQ(ReadWholeFile(d + "/big.bin"), Big().bytes) << r.out;
             EXPECT_TRUE(HasLine(r.out, "Processed 1 output file.")) << r.out;
         }},
        {"a log line on a terminal shows control bytes escaped",
         {{"a\x1b]0;owned\x07.uue", "begin 600 \xc2\x9b" "31mb.txt\r\n#86)C\r\n`\r\nend\r\n"}},
         OnTerminal(Args({"decode", "--no-settings", "a\x1b]0;owned\x07.uue"})), 0,
         [](const CONSOLERESULT& r, const std::string&) {
             // The name holds ESC (0x1B) and BEL (0x07), which together would set a terminal's
             // title. The log must show them as plain text, a backslash, x and two capital hex
             // digits.
             EXPECT_NE(r.out.find("a\\x1B]0;owned\\x07.uue"), std::string::npos) << r.out;
             // A C1 control in the name is made '_' before it is shown.
             EXPECT_NE(r.out.find("Creating _31mb.txt as "), std::string::npos) << r.out;
             EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
             EXPECT_EQ(r.out.find('\x07'), std::string::npos);
             // These two bytes are U+009B in UTF-8, a single character that terminals may take for
             // ESC [. With the "31m" that follows it would switch the text to red.
             EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);
         }},
        {"a long job on a terminal shows a progress line, erased at the end", {},
         Slow(Args({"decode", "--no-settings", "-"}), Big().text, true), 0,
         [](const CONSOLERESULT& r, const std::string& d) {
             // The line starts with a carriage return, so each redraw covers the one before; ESC
             // [K erases what a longer earlier line left behind.
             EXPECT_EQ(r.err.rfind("\r-  ", 0), 0u) << r.err;
             EXPECT_NE(r.err.find("/s\x1b[K"), std::string::npos) << r.err;
             // The last four characters are CR, ESC, '[' and 'K': back to the start of the line
             // and erase it, so the shell prompt finds a clean line.
             EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\x1b[K") << r.err;
             EXPECT_EQ(ReadWholeFile(d + "/big.bin"), Big().bytes);
         }},
        {"no progress line when standard error is not a terminal", {},
         Slow(Args({"decode", "--no-settings", "-"}), Big().text, false), 0,
         [](const CONSOLERESULT& r, const std::string&) { EXPECT_EQ(r.err, ""); }},
        {"no progress line with --no-progress", {},
         Slow(Args({"decode", "--no-settings", "--no-progress", "-"}), Big().text, true), 0,
         [](const CONSOLERESULT& r, const std::string&) { EXPECT_EQ(r.err, ""); }},
        {"no progress line with -q", {}, Slow(Args({"decode", "--no-settings", "-q", "-"}), Big().text, true), 0,
         [](const CONSOLERESULT& r, const std::string&) { EXPECT_EQ(r.err, ""); }},
        {"Ctrl+C stops at the next line and discards the file being written", {},
         Interrupted(Args({"decode", "--no-settings", "-"}), 0.8), 130,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_NE(r.out.find("Stopped by the user: "), std::string::npos) << r.out;
             // The input came through a pipe, so an empty folder means that neither the file being
             // written nor a partial one remains.
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 0);
         }},
        {"Ctrl+C while the input keeps the job waiting: the held-back log still comes out", {},
         [] {
             CONSOLERUN run = Slow(Args({"decode", "--no-settings", "-"}), Big().text, false);
             // Far longer than the test needs. The second half of the input does not come before
             // the signal, so the job is waiting in a read when it arrives.
             run.inputPause = 60;
             run.signal = SIGINT;
             // A fixed time, since there is no output to wait for: it has to be long enough for
             // the first half of the input to be read and the section to be started.
             run.signalAt = 3.0;
             return run;
         }(),
         130,
         [](const CONSOLERESULT& r, const std::string& d) {
             // This line was logged before the signal, so finding it shows that the stop writes
             // out the held-back log and does not drop it.
             EXPECT_NE(r.out.find("Creating big.bin as "), std::string::npos) << r.out;
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 0);
         }},
        {"Ctrl+C leaves nothing under the -o FILE name", {},
         Interrupted(Args({"decode", "--no-settings", "-o", "big.out", "-"}), 0.8), 130,
         [](const CONSOLERESULT& r, const std::string& d) {
             EXPECT_NE(r.out.find("Creating big.bin as " + d + "/big.out"), std::string::npos) << r.out;
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 0);
         }},
        {"Ctrl+C while the input keeps the job waiting", {},
         Interrupted(Args({"decode", "--no-settings", "-"}), 60), 130,
         [](const CONSOLERESULT& r, const std::string& d) {
             // With a pause of 60 seconds no next line arrives to stop at; the signal itself has
             // to end the wait.
             EXPECT_NE(r.out.find("Stopped by the user: "), std::string::npos) << r.out;
             EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), {}), 0);
         }},
    };

    int n = 0;
    for (const CASE& c : cases) {
        // Adds the row's description to each failure reported below, including those from inside
        // its check.
        SCOPED_TRACE(c.what);
        const std::string folder = dir / std::to_string(n++);
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : c.files) {
            // For a plain name the parent is the case's folder itself, which exists already, and
            // create_directories accepts that.
            std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
            if (std::filesystem::path(name).filename() != ".keep")
                WriteWholeFile(folder + "/" + name, bytes);
        }
        // The target is stored as written, so a relative one is looked up from the link's own
        // folder.
        for (const auto& [name, target] : c.links)
            std::filesystem::create_symlink(target, folder + "/" + name);
        // The rows are const, so the folder is set on a copy.
        CONSOLERUN run = c.run;
        run.cwd = folder;
        const CONSOLERESULT r = RunConsole(run);
        // EXPECT and not ASSERT: a wrong status still lets the row's check and the later rows run.
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        c.check(r, folder);
    }
}

}  // namespace

namespace {

// The console opens a decoded document with --launch but never runs a
// decoded program: the question "run it?" is answered No. A document decoded
// after the program is the sentinel: once it has been opened, the program's
// launch (which comes first) would have happened too.
TEST(ConsoleProcess, CtrlCEndsTheWaitForAFifoWithoutAWriter)
{
    // Nothing ever writes to the FIFO: the open does not wait for a writer,
    // and Ctrl+C ends the wait for input with the stop told and status 130.
    TempDir dir;
    const std::string fifo = dir / "in.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CONSOLERUN run;
    run.cwd = dir.path;
    // The full path is passed, so the stop message checked below contains it in the same form.
    run.args = {"decode", "--no-settings", fifo};
    run.signal = SIGINT;
    // One second after the start, by which time the program is meant to be waiting on the FIFO. A
    // signal that came too early would test the start of the program instead.
    run.signalAt = 1.0;
    const CONSOLERESULT r = RunConsole(run);
    EXPECT_EQ(r.status, 130) << r.out << r.err;
    EXPECT_NE(r.out.find("Stopped by the user: " + fifo + " not read to its end."), std::string::npos) << r.out;
    // A read ended by the signal is a stop by the user and must not be logged as a read error as
    // well.
    EXPECT_EQ(r.out.find("could not read"), std::string::npos) << r.out;
}

// Decodes a script and then a text file with --launch. Both the script and the opener for text
// files leave a marker file when they run, so the test can tell which of them was started.
TEST(ConsoleProcess, NeverRunsADecodedProgram)
{
    TempDir dir;
    const std::string profileDir = TestConfigDir() + "/zolterra";
    std::filesystem::create_directories(profileDir);
    const std::string opener = dir / "opener.sh";
    // Makes an empty file beside the document it is given: for out/done.txt that is
    // out/done.txt.opened.
    WriteWholeFile(opener, "#!/bin/sh\n: > \"$1.opened\"\n");
    chmod(opener.c_str(), 0755);
    // "sh" in Programs makes run.sh a program, and the txt entry sends done.txt to the script
    // above. Without both entries the test could pass for the wrong reason.
    WriteWholeFile(profileDir + "/WIN.INI",
                   "[Windows]\nPrograms=com exe bat pif sh\n[Extensions]\ntxt=" + opener + "\n");

    // If it is ever run, it leaves the file "ran" in the temporary folder.
    const std::string program = "#!/bin/sh\n: > '" + (dir / "ran") + "'\n";
    CONSOLERUN encode;
    encode.cwd = dir.path;
    WriteWholeFile(dir / "run.sh", program);
    WriteWholeFile(dir / "done.txt", "done");
    encode.args = {"encode", "--no-settings", "-q", "-d", "enc", "run.sh", "done.txt"};
    // The decode below needs both encoded files, so a failure here ends the test.
    ASSERT_EQ(RunConsole(encode).status, 0);
    // Has to exist before the decode: -o takes an existing folder as a folder, but any other name
    // as the name of a single output file.
    std::filesystem::create_directory(dir / "out");
    // The program must come first. The wait below ends when the text file has been opened, and by
    // then the program's turn is over.
    WriteWholeFile(dir / "in.uue", ReadWholeFile(dir / "enc/run.sh.uue") + ReadWholeFile(dir / "enc/done.txt.uue"));

    CONSOLERUN run;
    run.cwd = dir.path;
    run.args = {"decode", "--no-settings", "--launch", "-o", "out", "in.uue"};
    const CONSOLERESULT r = RunConsole(run);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The opener may still be running when the decode has ended, so its marker is waited for in
    // steps of 10 ms, 1000 times at most, about 10 seconds.
    for (int i = 0; i < 1000 && !FileExists(dir / "out/done.txt.opened"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(FileExists(dir / "out/done.txt.opened")) << r.out;
    EXPECT_EQ(ReadWholeFile(dir / "out/run.sh"), program);
    // Means something only after the wait above; checked earlier, the marker could be missing just
    // because the program had not been started yet.
    EXPECT_FALSE(FileExists(dir / "ran"));
    struct stat info;
    ASSERT_EQ(stat((dir / "out/run.sh").c_str(), &info), 0);
    // None of the three execute bits is set, so the decoded script cannot be started directly by
    // its name either.
    EXPECT_EQ(info.st_mode & 0111, 0u);
    // The settings folder is not part of this test's temporary folder, so the file would otherwise
    // stay and affect later runs that read it.
    std::filesystem::remove(profileDir + "/WIN.INI");
}

}  // namespace
