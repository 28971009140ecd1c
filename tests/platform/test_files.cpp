// OpenFile, _lwrite, _llseek and _lclose: existence, creation, buffered
// writing and how a failed write shows.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/winapi.h"
#include "testutil.h"

namespace {

int OpenDescriptorCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

HFILE Create(const std::string& path)
{
    OFSTRUCT record{};
    return OpenFile(path.c_str(), &record, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE);
}

}  // namespace

TEST(OpenFile, ExistTellsFilesAndLinksFromFoldersAndNothing)
{
    TempDir dir;
    WriteWholeFile(dir / "file", "x");
    mkdir((dir / "folder").c_str(), 0755);
    symlink((dir / "file").c_str(), (dir / "link").c_str());
    symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());

    struct Case {
        const char* name;
        bool exists;
    } cases[] = {{"missing", false}, {"file", true}, {"folder", false}, {"dangling", true}, {"link", true}};
    int before = OpenDescriptorCount();
    for (const Case& c : cases) {
        OFSTRUCT record{};
        HFILE result = OpenFile((dir / c.name).c_str(), &record, OF_EXIST);
        if (c.exists) {
            EXPECT_GE(result, 0) << c.name;
        } else {
            EXPECT_EQ(result, HFILE_ERROR) << c.name;
        }
    }
    EXPECT_EQ(OpenDescriptorCount(), before) << "the existence test leaves nothing open";
}

TEST(OpenFile, CreateCutsAnExistingFileAndRefusesLinks)
{
    TempDir dir;
    WriteWholeFile(dir / "old", "old contents");
    HFILE file = Create(dir / "old");
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "new", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "old"), "new");

    WriteWholeFile(dir / "target", "keep me");
    symlink((dir / "target").c_str(), (dir / "link").c_str());
    symlink((dir / "absent").c_str(), (dir / "dangling").c_str());
    EXPECT_EQ(Create(dir / "link"), HFILE_ERROR);
    EXPECT_EQ(ReadWholeFile(dir / "target"), "keep me");
    EXPECT_EQ(Create(dir / "dangling"), HFILE_ERROR);
    EXPECT_FALSE(FileExists(dir / "absent"));

    EXPECT_EQ(Create(dir / "no-such-folder/x"), HFILE_ERROR);
    mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(Create(dir / "folder"), HFILE_ERROR);
}

TEST(OpenFile, NewFilesAreReadWriteUnderTheUmaskAndNeverExecutable)
{
    TempDir dir;
    struct Case {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}};
    mode_t saved = umask(022);
    for (const Case& c : cases) {
        umask(c.umask);
        std::string path = dir / ("mode" + std::to_string(c.umask));
        HFILE file = Create(path);
        ASSERT_NE(file, HFILE_ERROR);
        _lclose(file);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << std::oct << c.umask;
    }
    umask(saved);
}

TEST(LWrite, ManySmallAndLargeWritesGiveTheBytesAndThePosition)
{
    TempDir dir;
    std::string data = RandomBytes(3 * 1024 * 1024 + 17, 7);
    HFILE file = Create(dir / "out");
    ASSERT_NE(file, HFILE_ERROR);

    // Mostly decoder-sized pieces, with a few larger than the buffer between them.
    size_t pos = 0, step = 0;
    while (pos < data.size()) {
        size_t n = step % 500 == 499 ? 200000 : 45;
        n = std::min(n, data.size() - pos);
        ASSERT_EQ(_lwrite(file, data.data() + pos, static_cast<UINT>(n)), n);
        pos += n;
        ++step;
        if (step == 1000) {
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(pos));
        }
    }
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(data.size()));
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "out"), data);
}

TEST(LWrite, SmallWritesWaitInTheBufferUntilThePositionIsAsked)
{
    TempDir dir;
    HFILE file = Create(dir / "out");
    ASSERT_NE(file, HFILE_ERROR);
    std::string line(45, 'M');
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(_lwrite(file, line.data(), 45), 45u);
    struct stat st;
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "45000 bytes fit in one buffer: no write yet";
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 45000);
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 45000);
    EXPECT_EQ(_lclose(file), 0);
}

TEST(LWrite, HandlesThatAreNotOpenFailEveryCall)
{
    TempDir dir;
    HFILE file = Create(dir / "out");
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
    for (HFILE bad : {file, HFILE_ERROR, 0, 12345}) {
        EXPECT_EQ(_lwrite(bad, "abc", 3), 0u) << bad;
        EXPECT_EQ(_llseek(bad, 0, FILE_CURRENT), -1) << bad;
        EXPECT_EQ(_lclose(bad), HFILE_ERROR) << bad;
    }
}

// A file size limit makes write() fail with EFBIG, as a full disk would fail
// it. The limit holds for the whole process, so each case runs in a child.
struct WriteFailure {
    const char* what;
    rlim_t limit;
    int pieces;  // of 45 bytes each
    bool seek;   // ask the position before closing
    // expected
    bool allWritesFull;
    int64_t position;  // -2: not asked
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.what; }

class LWriteFailure : public testing::TestWithParam<WriteFailure> {};

TEST_P(LWriteFailure, NeverPassesUnseen)
{
    const WriteFailure& c = GetParam();
    TempDir dir;
    std::string path = dir / "out";
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{c.limit, c.limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        struct {
            int64_t shortWrites = 0, zeroAfterShort = 1, position = -2, closeResult = 0;
        } r;
        HFILE file = Create(path);
        std::string line(45, 'M');
        bool seenShort = false;
        for (int i = 0; i < c.pieces; ++i) {
            UINT n = _lwrite(file, line.data(), 45);
            if (seenShort && n != 0)
                r.zeroAfterShort = 0;
            if (n < 45) {
                ++r.shortWrites;
                seenShort = true;
            }
        }
        if (c.seek)
            r.position = _llseek(file, 0, FILE_CURRENT);
        r.closeResult = _lclose(file);
        ssize_t ignored = write(report[1], &r, sizeof r);
        (void)ignored;
        _exit(0);
    }
    close(report[1]);
    struct {
        int64_t shortWrites, zeroAfterShort, position, closeResult;
    } r{};
    ASSERT_EQ(read(report[0], &r, sizeof r), static_cast<ssize_t>(sizeof r));
    close(report[0]);
    waitpid(child, nullptr, 0);

    EXPECT_EQ(r.shortWrites == 0, c.allWritesFull);
    EXPECT_EQ(r.zeroAfterShort, 1) << "once a write failed, nothing more is taken";
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.closeResult, HFILE_ERROR);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<rlim_t>(st.st_size), c.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LWriteFailure,
    testing::Values(
        // The buffer fills up and cannot be written: the write of that moment is short.
        WriteFailure{"buffer", 100000, 10000, false, false, -2},
        // The same, then the position counts only what reached the file.
        WriteFailure{"position", 100000, 10000, true, false, 100000},
        // Everything fits in the buffer: the loss shows at the position...
        WriteFailure{"seek", 1000, 100, true, true, 1000},
        // ...or at the close.
        WriteFailure{"close", 1000, 100, false, true, -2}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.what); });
