// zoltwork-cli on a set of inputs: the parts of a file named in any order,
// decode --list, and the exit status and standard error of what became of
// each file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_run.h"
#include "jobs/decodetest.h"
#include "testutil.h"

namespace {

// The postings of a file of 6750 bytes in three parts (50, 51 and 49 data
// lines),
// numbered in their subjects.
std::vector<std::string> Postings(const std::string& bytes)
{
    std::vector<std::string> lines{"begin 644 pic.bin\n"};
    for (size_t i = 0; i < bytes.size(); i += 45)
        lines.push_back(UuLine(bytes.substr(i, 45)));
    lines.push_back(UuLine(""));
    lines.push_back("end\n");
    std::vector<std::string> parts(3);
    for (size_t i = 0; i < lines.size(); ++i)
        parts[std::min<size_t>(i / 51, 2)] += lines[i];
    for (size_t n = 0; n < 3; ++n)
        parts[n] = "Subject: pic.bin (" + std::to_string(n + 1) + "/3)\n\n" + parts[n];
    return parts;
}

std::string Bytes()
{
    std::string bytes;
    for (int i = 0; i < 6750; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    return bytes;
}

}  // namespace

TEST(ConsoleSets, StatusesAndListsFollowTheWorstFile)
{
    const std::string bytes = Bytes();
    const std::vector<std::string> parts = Postings(bytes);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        bool written;
    } cases[] = {
        {"shuffled parts", {"p3", "p1", "p2"}, 0, "", "", true},
        {"a missing part", {"p3", "p1"}, 1, "", "zoltwork-cli: p1: pic.bin is missing part 2 of 3\n", true},
        {"a part without its begin line", {"p2", "p3"}, 1, "",
         "zoltwork-cli: p2: no begin line for parts 2, 3 of \"pic.bin\"\n", false},
        {"--list of the whole set", {"--list", "p2", "p3", "p1"}, 0, "pic.bin: 3 of 3 parts, 6750 bytes\n", "",
         false},
        {"--list of a set with a gap", {"--list", "p1", "p3"}, 1,
         "pic.bin: 2 of 3 parts, missing 2, 4455 bytes\n", "zoltwork-cli: p3: pic.bin is missing part 2 of 3\n",
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (size_t n = 0; n < 3; ++n)
            WriteWholeFile(dir / ("p" + std::to_string(n + 1)), parts[n]);
        CONSOLERUN run;
        run.args = {"decode", "--no-settings", "-q", "-d", "out"};
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.cwd = dir.path;
        const CONSOLERESULT r = RunConsole(run);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(std::filesystem::exists(dir / "out/pic.bin"), c.written) << c.what;
        if (c.status == 0 && c.written) {
            EXPECT_EQ(ReadWholeFile(dir / "out/pic.bin"), bytes) << c.what;
        }
    }
}

// A listing names the files of every reader: a yEnc file, files in the text
// parts of a mail, and the file of a message sent in pieces.
TEST(ConsoleSets, AListingNamesTheFilesOfEveryReader)
{
    TempDir dir;
    WriteWholeFile(dir / "y.txt", "=ybegin line=128 size=3 name=y.bin\r\n\x8b\x8c\x8d\r\n=yend size=3\r\n");
    const std::string message = "Content-Type: text/plain\n\n" + UuSection("inner.txt", "abc");
    // Cut at a line's start, as a mailer cuts a message into pieces.
    const size_t at = message.find("#86");
    const std::string cut[] = {message.substr(0, at), message.substr(at)};
    std::string box;
    for (int n = 1; n <= 2; ++n)
        box += "From a@example.org Mon Jan  1 00:00:0" + std::to_string(n) +
               " 2024\nContent-Type: message/partial; id=\"p1\"; number=" + std::to_string(n) +
               "; total=2\n\n" + cut[n - 1] + "\n";
    WriteWholeFile(dir / "pieces.mbox", box);
    CONSOLERUN run;
    run.args = {"decode", "--no-settings", "-q", "--list", "y.txt",
                std::string(ZOLT_SOURCE_DIR) + "/tests/jobs/mail/textparts.eml", "pieces.mbox"};
    run.cwd = dir.path;
    const CONSOLERESULT r = RunConsole(run);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {"y.bin: 1 part, 3 bytes\n", "uu-b64.bin: 1 part, 1000 bytes\n",
                             "y-qp.bin: 1 part, 2000 bytes\n", "inner.txt: 1 part, 3 bytes\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // Nothing is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "y.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "inner.txt"));
}
