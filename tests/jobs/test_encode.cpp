// The encoder's files, log lines, busy state and failures.
#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <thread>

#include <string>
#include <utility>
#include <vector>

#include "core/names.h"
#include "encode_helpers.h"
#include "jobs/recordinghost.h"
#include "log/log.h"

namespace {

using Lines = std::vector<std::string>;

class Encoder : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override { Settings.WriteTable = 0; }
};

// One encode in a recording host of its own, with the busy state at each
// line it logged.
struct Encode {
    RECORDINGHOST host;
    std::vector<int> busy;
    EncodeResult result;

    Encode(const std::string& name, const std::string& in, const std::string& out,
           std::function<void()> onYield = nullptr)
    {
        host.onLog = [this](const std::string&) { busy.push_back(Log.BusyFlag); };
        host.onYield = std::move(onYield);
        result = EncodeFile(Settings, host, name.c_str(), in.c_str(), out.c_str());
    }
    Encode(const Encode&) = delete;
    Encode& operator=(const Encode&) = delete;
};

TEST_F(Encoder, ReportsLinesAndBytesWhileBusy)
{
    const struct {
        size_t size;
        const char* complete;
    } cases[] = {
        {0, "Encoding complete. 0 lines, 0 bytes."},
        {45, "Encoding complete. 1 lines, 45 bytes."},
        {46, "Encoding complete. 2 lines, 46 bytes."},
    };
    for (const auto& c : cases) {
        WriteWholeFile(dir / "in", RandomBytes(c.size, 1));
        const Encode run("in", dir / "in", dir / "in.uue");
        EXPECT_EQ(run.result, EncodeResult::Written);
        const std::string encoding = "Encoding " + (dir / "in") + " as " + (dir / "in.uue") + ".";
        EXPECT_EQ(run.host.log, (Lines{encoding, c.complete}));
        EXPECT_EQ(run.busy, (std::vector<int>{1, 0}));
        EXPECT_EQ(Log.BusyFlag, 0);
    }
}

TEST_F(Encoder, ModeIs400OnlyWithoutAnyWritePermission)
{
    // st_mode rather than access(): as root, access() calls every file writable.
    const struct {
        mode_t permissions;
        const char* beginLine;
    } cases[] = {
        {0644, "begin 600 x.txt"},
        {0460, "begin 600 x.txt"},  // a write bit of the group alone
        {0444, "begin 400 x.txt"},
        {0400, "begin 400 x.txt"},
    };
    for (const auto& c : cases) {
        WriteWholeFile(dir / "x.txt", "abc");
        ASSERT_EQ(chmod((dir / "x.txt").c_str(), c.permissions), 0);
        ASSERT_EQ(Encode("x.txt", dir / "x.txt", dir / "x.uue").result, EncodeResult::Written);
        EXPECT_EQ(CrlfLines(ReadWholeFile(dir / "x.uue")).at(0), c.beginLine) << c.permissions;
        chmod((dir / "x.txt").c_str(), 0644);
    }
}

TEST_F(Encoder, NameIsWrittenUnchangedExceptLineEnds)
{
    WriteWholeFile(dir / "in", "");
    ASSERT_EQ(Encode("a b\nend\r\nc.TXT", dir / "in", dir / "out").result, EncodeResult::Written);
    EXPECT_EQ(ReadWholeFile(dir / "out"), "begin 600 a b_end__c.TXT\r\n`\r\nend\r\nsize 0\r\n");
}

TEST_F(Encoder, EmptiesAnExistingOutput)
{
    WriteWholeFile(dir / "in", "abc");
    WriteWholeFile(dir / "out", std::string(5000, 'z'));
    ASSERT_EQ(Encode("in", dir / "in", dir / "out").result, EncodeResult::Written);
    EXPECT_EQ(ReadWholeFile(dir / "out"), "begin 600 in\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n");
}

TEST_F(Encoder, OpenFailuresLeaveNothingBehind)
{
    const Encode noInput("nope", dir / "nope", dir / "nope.uue");
    EXPECT_EQ(noInput.result, EncodeResult::Failed);
    EXPECT_FALSE(FileExists(dir / "nope.uue"));
    WriteWholeFile(dir / "in", "abc");
    const Encode noFolder("in", dir / "in", dir / "missing/in.uue");
    EXPECT_EQ(noFolder.result, EncodeResult::Failed);
    EXPECT_EQ(noInput.host.log, Lines{"Open for binary read failed. Infile: " + (dir / "nope")});
    EXPECT_EQ(noFolder.host.log, Lines{"Open for write failed. Outfile: " + (dir / "missing/in.uue")});
    EXPECT_EQ(noInput.busy, std::vector<int>{0});
    EXPECT_EQ(noFolder.busy, std::vector<int>{0});
}

TEST_F(Encoder, RefusesAnOutputThatIsItsInputUnderAnyName)
{
    const std::string original = "begin 600 a\r\n#86)C\r\n`\r\nend\r\n";
    WriteWholeFile(dir / "a.uue", original);
    ASSERT_EQ(link((dir / "a.uue").c_str(), (dir / "hard.uue").c_str()), 0);
    ASSERT_EQ(symlink((dir / "a.uue").c_str(), (dir / "soft.uue").c_str()), 0);
    for (const std::string& out : {dir / "a.uue", dir.path + "/./a.uue", dir / "hard.uue", dir / "soft.uue"}) {
        const Encode run("a.uue", dir / "a.uue", out);
        EXPECT_EQ(run.result, EncodeResult::Failed) << out;
        EXPECT_EQ(ReadWholeFile(dir / "a.uue"), original) << out;
        EXPECT_EQ(run.host.log, Lines{"ERROR: output file is the input file: " + (dir / "a.uue")}) << out;
        EXPECT_EQ(run.busy, std::vector<int>{0}) << out;
    }
}

// The input the caller opened is the one encoded and the one the output is
// checked against, whatever its name holds by then.
TEST_F(Encoder, AnInputOpenedByTheCallerIsTheFileEncoded)
{
    WriteWholeFile(dir / "a", "abc");
    WriteWholeFile(dir / "b", "xyz");
    const HFILE opened = _lopen((dir / "a").c_str(), OF_READ);
    ASSERT_NE(opened, HFILE_ERROR);
    ASSERT_EQ(rename((dir / "b").c_str(), (dir / "a").c_str()), 0);
    RECORDINGHOST host;
    EXPECT_EQ(EncodeFile(Settings, host, "a", (dir / "a").c_str(), (dir / "a").c_str(), opened),
              EncodeResult::Written);
    EXPECT_EQ(ReadWholeFile(dir / "a"), "begin 600 a\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n");
}

// What is under the output's name, looked at once: a stream and a folder are
// refused before anything is made, a link is replaced itself, never written
// through.
TEST_F(Encoder, TheOutputNameIsLookedAtOnceForEveryCheck)
{
    WriteWholeFile(dir / "in", "abc");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "dangling").c_str()), 0);
    const struct {
        std::string out;
        EncodeResult result;
        Lines log;
    } cases[] = {
        {dir / "fifo", EncodeResult::Failed, {"ERROR: " + (dir / "fifo") + " is not a regular file"}},
        {dir / "folder", EncodeResult::Failed, {"Open for write failed. Outfile: " + (dir / "folder")}},
        {dir / "dangling", EncodeResult::Written,
         {"Encoding " + (dir / "in") + " as " + (dir / "dangling") + ".", "Encoding complete. 1 lines, 3 bytes."}},
    };
    for (const auto& c : cases) {
        const Encode run("in", dir / "in", c.out);
        EXPECT_EQ(run.result, c.result) << c.out;
        EXPECT_EQ(run.host.log, c.log) << c.out;
    }
    struct stat info;
    ASSERT_EQ(lstat((dir / "dangling").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_FALSE(FileExists(dir / "target"));
    EXPECT_EQ(ReadWholeFile(dir / "dangling"), "begin 600 in\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n");
}

TEST_F(Encoder, AFolderIsRefusedBeforeAnythingIsCreated)
{
    // A folder opens for reading, but it is neither a file nor a stream.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    const Encode run("folder", dir / "folder", dir / "folder.uue");
    EXPECT_EQ(run.result, EncodeResult::Failed);
    EXPECT_EQ(Log.BusyFlag, 0);
    EXPECT_EQ(run.host.log, Lines{"Open for binary read failed. Infile: " + (dir / "folder")});
    EXPECT_EQ(run.busy, std::vector<int>{0});
    EXPECT_FALSE(FileExists(dir / "folder.uue"));
}

TEST_F(Encoder, WriteErrorIsAnErrorNotACompletion)
{
    // Small enough that the only write is the last buffer at close, and large
    // enough to fill the buffer many times; nothing is left under the name.
    for (size_t size : {3u, 5u * 1024 * 1024}) {
        WriteWholeFile(dir / "in", RandomBytes(size, 2));
        std::unique_ptr<Encode> run;
        {
            FileSizeLimit limit(2);
            run = std::make_unique<Encode>("in", dir / "in", dir / "in.uue");
        }
        EXPECT_EQ(run->result, EncodeResult::Failed) << size;
        EXPECT_EQ(Log.BusyFlag, 0);
        ASSERT_EQ(run->host.log.size(), 2u);
        EXPECT_EQ(run->host.log[1], "ERROR: could not write " + (dir / "in.uue") + ": " + std::string(strerror(EFBIG)));
        EXPECT_EQ(run->busy[1], 0);
        EXPECT_FALSE(FileExists(dir / "in.uue"));
    }
}

TEST_F(Encoder, ReadsAPipeAsItComes)
{
    // Short reads, and no reservation for what is not a regular file.
    const std::string bytes = RandomBytes(200000, 4);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = open((dir / "pipe").c_str(), O_WRONLY);
        for (size_t at = 0; at < bytes.size(); at += 1001)
            ASSERT_GT(write(fd, bytes.data() + at, std::min<size_t>(1001, bytes.size() - at)), 0);
        close(fd);
    });
    EXPECT_EQ(Encode("data.bin", dir / "pipe", dir / "pipe.uue").result, EncodeResult::Written);
    writer.join();
    EXPECT_EQ(ReadWholeFile(dir / "pipe.uue"), EncodeBytes(bytes, {0, 1, 1}));
}

TEST_F(Encoder, GivesBackWhatItReservedBeyondTheText)
{
    // The input is cut short when the encoder first yields, after the output
    // has been reserved for the whole input.
    const std::string bytes = RandomBytes(4 * 1024 * 1024, 6);
    const std::string in = dir / "in";
    WriteWholeFile(in, bytes);
    bool cut = false;
    const Encode run("data.bin", in, dir / "out", [&] {
        if (!cut) {
            EXPECT_EQ(truncate(in.c_str(), 1000), 0);
        }
        cut = true;
    });
    EXPECT_EQ(run.result, EncodeResult::Written);

    EXPECT_EQ(ReadWholeFile(dir / "out"), EncodeBytes(bytes.substr(0, 1000), {0, 1, 1}));
    struct stat info;
    ASSERT_EQ(stat((dir / "out").c_str(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, 64 * 1024);
}

}  // namespace

// Each part is logged as it is published, named by its number, and the
// name of the set itself is never written.
TEST_F(Encoder, WritesEachPartAndLogsIt)
{
    WriteWholeFile(dir / "in", RandomBytes(100, 3));
    Settings.PartLines = 2;
    const struct {
        EncodeFormat format;
        const char* extension;
        Lines parts;
    } cases[] = {
        {EncodeFormat::Uu, ".uue", {"2 lines, 90 bytes", "1 lines, 10 bytes"}},
        {EncodeFormat::Xx, ".xxe", {"2 lines, 90 bytes", "1 lines, 10 bytes"}},
        {EncodeFormat::Yenc, ".yenc", {"1 lines, 100 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        Settings.Format = c.format;
        const std::string set = dir / (std::string("in") + c.extension);
        const Encode run("in", dir / "in", set);
        EXPECT_EQ(run.result, EncodeResult::Written);
        const int total = static_cast<int>(c.parts.size());
        const std::string last = EncodedPartName(set, c.extension, total, total);
        Lines expected{"Encoding " + (dir / "in") + " as " + std::to_string(total) + " parts: " +
                       EncodedPartName(set, c.extension, 1, total) + " to " + last + "."};
        Lines written;
        for (int n = 1; n <= total; ++n) {
            const std::string part = EncodedPartName(set, c.extension, n, total);
            expected.push_back("Part " + std::to_string(n) + " of " + std::to_string(total) + " written: " + part +
                               ", " + c.parts[static_cast<size_t>(n - 1)] + ".");
            written.push_back(part);
            EXPECT_TRUE(FileExists(part));
        }
        expected.push_back("Encoding complete. " + std::string(total == 1 ? "1" : "3") +
                           " lines, 100 bytes in " + std::to_string(total) + " parts.");
        EXPECT_EQ(run.host.log, expected);
        EXPECT_EQ(run.host.written, written);
        EXPECT_EQ(run.busy.back(), 0);
        EXPECT_FALSE(FileExists(set));
    }
    // A base64 text has no parts.
    Settings.Format = EncodeFormat::Base64;
    const Encode run("in", dir / "in", dir / "in.b64");
    EXPECT_EQ(run.result, EncodeResult::Written);
    EXPECT_EQ(run.host.log.front(), "A base64 text is written whole: parts are for uu, xx and yEnc.");
    EXPECT_TRUE(FileExists(dir / "in.b64"));
}

// A part that cannot be written ends the set: the parts before it stay
// published, nothing of it or after it is left, and the log says the set is
// incomplete.
TEST_F(Encoder, AFailedPartKeepsThePartsBeforeIt)
{
    const std::string bytes = RandomBytes(45 * 3, 5);
    const std::string in = dir / "in";
    const std::string second = dir / "in.002.uue";
    const std::string incomplete = "ERROR: the parts of " + in + " are incomplete: 1 of 3 written";
    const struct {
        const char* what;
        std::function<void()> prepare;
        std::deque<ANSWER> answers;
        bool stop;
        Lines lines;  // after part 1's
        FAILURE failure;
    } cases[] = {
        {"taken, kept", [&] { WriteWholeFile(second, "mine"); }, {}, false,
         {" ", "File exists: " + second + ". User chose to bypass.", incomplete},
         {FailureKind::PassedOver, second, 0, {}}},
        {"a folder", [&] { ASSERT_EQ(mkdir(second.c_str(), 0755), 0); }, {}, false,
         {"Open for write failed. Outfile: " + second, incomplete}, {FailureKind::CreateFailed, second, EISDIR, {}}},
        {"the input", [&] { ASSERT_EQ(link(in.c_str(), second.c_str()), 0); }, {{true, second}}, false,
         {"ERROR: output file is the input file: " + in, incomplete},
         {FailureKind::Other, in, 0, "output file is the input file: " + in}},
        {"stopped", [] {}, {}, true, {"Stopped by the user: " + second + " not written.", incomplete}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directory(dir.path);
        WriteWholeFile(in, bytes);
        c.prepare();
        const bool taken = std::filesystem::exists(second);
        const std::string before = std::filesystem::is_regular_file(second) ? ReadWholeFile(second) : "";
        Settings.PartLines = 1;
        RECORDINGHOST host;
        host.answers = c.answers;
        host.onLog = [&](const std::string& line) {
            if (c.stop && line.rfind("Part 1 of 3", 0) == 0)
                host.stop = true;
        };
        EXPECT_EQ(EncodeFile(Settings, host, "in", in.c_str(), (dir / "in.uue").c_str()), EncodeResult::Failed);
        ASSERT_GE(host.log.size(), 2u);
        EXPECT_EQ(Lines(host.log.begin() + 2, host.log.end()), c.lines);
        EXPECT_EQ(host.failures, c.failure.file.empty() ? std::vector<FAILURE>{} : std::vector<FAILURE>{c.failure});
        EXPECT_EQ(ReadWholeFile(dir / "in.001.uue").substr(0, 11), "in (1/3)\r\nb");
        if (!before.empty()) {
            EXPECT_EQ(ReadWholeFile(second), before);
        }
        EXPECT_FALSE(FileExists(dir / "in.003.uue"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), taken ? 3 : 2);
        EXPECT_EQ(Log.BusyFlag, 0);
    }
}
