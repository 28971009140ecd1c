// The encoder's files, log lines, busy state and failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <string>
#include <utility>
#include <vector>

#include "app/apphost.h"
#include "encode_helpers.h"
#include "app/appstate.h"
#include "log/log.h"

namespace {

// Each logged line with the busy state at the moment it was logged.
std::vector<std::pair<std::string, int>> Logged;
void Observe(const char* line) { Logged.emplace_back(line, Log.BusyFlag); }

class Encoder : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        Logged.clear();
        SetLogObserver(Observe);
        Settings.WriteTable = 0;
        Settings.WriteFileSize = 1;
        Settings.UseBackQuote = 1;
    }
    void TearDown() override
    {
        SetLogObserver(nullptr);
        Settings.WriteTable = Settings.WriteFileSize = Settings.UseBackQuote = 1;
    }
    EncodeResult Encode(const std::string& name, const std::string& in, const std::string& out)
    {
        return EncodeFile(Settings, JobHost(), name.c_str(), in.c_str(), out.c_str());
    }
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
        Logged.clear();
        WriteWholeFile(dir / "in", RandomBytes(c.size, 1));
        EXPECT_EQ(Encode("in", dir / "in", dir / "in.uue"), EncodeResult::Written);
        const std::string encoding = "Encoding " + (dir / "in") + " as " + (dir / "in.uue") + ".";
        EXPECT_EQ(Logged, (std::vector<std::pair<std::string, int>>{{encoding, 1}, {c.complete, 0}}));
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
        ASSERT_EQ(Encode("x.txt", dir / "x.txt", dir / "x.uue"), EncodeResult::Written);
        EXPECT_EQ(CrlfLines(ReadWholeFile(dir / "x.uue")).at(0), c.beginLine) << c.permissions;
        chmod((dir / "x.txt").c_str(), 0644);
    }
}

TEST_F(Encoder, NameIsWrittenUnchangedExceptLineEnds)
{
    WriteWholeFile(dir / "in", "");
    ASSERT_EQ(Encode("a b\nend\r\nc.TXT", dir / "in", dir / "out"), EncodeResult::Written);
    EXPECT_EQ(ReadWholeFile(dir / "out"), "begin 600 a b_end__c.TXT\r\n`\r\nend\r\nsize 0\r\n");
}

TEST_F(Encoder, EmptiesAnExistingOutput)
{
    WriteWholeFile(dir / "in", "abc");
    WriteWholeFile(dir / "out", std::string(5000, 'z'));
    ASSERT_EQ(Encode("in", dir / "in", dir / "out"), EncodeResult::Written);
    EXPECT_EQ(ReadWholeFile(dir / "out"), "begin 600 in\r\n#86)C\r\n`\r\nend\r\nsize 3\r\n");
}

TEST_F(Encoder, OpenFailuresLeaveNothingBehind)
{
    EXPECT_EQ(Encode("nope", dir / "nope", dir / "nope.uue"), EncodeResult::Failed);
    EXPECT_FALSE(FileExists(dir / "nope.uue"));
    WriteWholeFile(dir / "in", "abc");
    EXPECT_EQ(Encode("in", dir / "in", dir / "missing/in.uue"), EncodeResult::Failed);
    EXPECT_EQ(Logged, (std::vector<std::pair<std::string, int>>{
                          {"Open for binary read failed. Infile: " + (dir / "nope"), 0},
                          {"Open for write failed. Outfile: " + (dir / "missing/in.uue"), 0},
                      }));
}

TEST_F(Encoder, RefusesAnOutputThatIsItsInputUnderAnyName)
{
    const std::string original = "begin 600 a\r\n#86)C\r\n`\r\nend\r\n";
    WriteWholeFile(dir / "a.uue", original);
    ASSERT_EQ(link((dir / "a.uue").c_str(), (dir / "hard.uue").c_str()), 0);
    ASSERT_EQ(symlink((dir / "a.uue").c_str(), (dir / "soft.uue").c_str()), 0);
    for (const std::string& out : {dir / "a.uue", dir.path + "/./a.uue", dir / "hard.uue", dir / "soft.uue"}) {
        Logged.clear();
        EXPECT_EQ(Encode("a.uue", dir / "a.uue", out), EncodeResult::Failed) << out;
        EXPECT_EQ(ReadWholeFile(dir / "a.uue"), original) << out;
        EXPECT_EQ(Logged, (std::vector<std::pair<std::string, int>>{
                              {"ERROR: output file is the input file: " + (dir / "a.uue"), 0}}));
    }
}

TEST_F(Encoder, AFolderIsRefusedBeforeAnythingIsCreated)
{
    // A folder opens for reading, but it is neither a file nor a stream.
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_EQ(Encode("folder", dir / "folder", dir / "folder.uue"), EncodeResult::Failed);
    EXPECT_EQ(Log.BusyFlag, 0);
    ASSERT_EQ(Logged.size(), 1u);
    EXPECT_EQ(Logged[0], std::make_pair("Open for binary read failed. Infile: " + (dir / "folder"), 0));
    EXPECT_FALSE(FileExists(dir / "folder.uue"));
}

TEST_F(Encoder, WriteErrorIsAnErrorNotACompletion)
{
    // Small enough that the only write is the last buffer at close, and large
    // enough to fill the buffer many times.
    for (size_t size : {3u, 5u * 1024 * 1024}) {
        Logged.clear();
        WriteWholeFile(dir / "in", RandomBytes(size, 2));
        EXPECT_EQ(Encode("in", dir / "in", "/dev/full"), EncodeResult::Failed) << size;
        EXPECT_EQ(Log.BusyFlag, 0);
        ASSERT_EQ(Logged.size(), 2u);
        EXPECT_EQ(Logged[1], std::make_pair("ERROR: could not write /dev/full: " + std::string(strerror(ENOSPC)), 0));
        struct stat st;
        ASSERT_EQ(lstat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is written, never replaced";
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
    EXPECT_EQ(Encode("data.bin", dir / "pipe", dir / "pipe.uue"), EncodeResult::Written);
    writer.join();
    EXPECT_EQ(ReadWholeFile(dir / "pipe.uue"), EncodeBytes(bytes, {0, 1, 1}));
}

// A window whose procedure cuts the input short when the encoder first
// yields, after the output has been reserved for the whole input.
std::string ShrinkingInput;
LRESULT SHRINKWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 1) {
        EXPECT_EQ(truncate(ShrinkingInput.c_str(), 1000), 0);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(Encoder, GivesBackWhatItReservedBeyondTheText)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = SHRINKWNDPROC;
    wc.lpszClassName = "ZoltShrinkTest";
    ASSERT_TRUE(RegisterClass(&wc));
    App.MainWindow = CreateWindow("ZoltShrinkTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(App.MainWindow, nullptr);

    const std::string bytes = RandomBytes(4 * 1024 * 1024, 6);
    ShrinkingInput = dir / "in";
    WriteWholeFile(ShrinkingInput, bytes);
    PostMessage(App.MainWindow, WM_USER + 1, 0, 0);
    EXPECT_EQ(Encode("data.bin", dir / "in", dir / "out"), EncodeResult::Written);
    DestroyWindow(App.MainWindow);
    App.MainWindow = nullptr;

    EXPECT_EQ(ReadWholeFile(dir / "out"), EncodeBytes(bytes.substr(0, 1000), {0, 1, 1}));
    struct stat info;
    ASSERT_EQ(stat((dir / "out").c_str(), &info), 0);
    EXPECT_LT(info.st_blocks * 512, 64 * 1024);
}

}  // namespace
