// OpenFile, _lwrite, _llseek and _lclose: existence, creation, buffered
// writing and how a failed write shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/winapi.h"
#include "testutil.h"

namespace {

// Counts compare only with each other: the listing may itself need a descriptor, so callers take
// one count before the work and one after and look at the difference.
int OpenDescriptorCount()
{
    return EntriesIn("/proc/self/fd");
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
    // The link itself is what counts as existing: its target is absent, yet the table below
    // expects this name to be found, while a folder is not.
    symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str());

    struct Case {
        const char* name;
        bool exists;
    } cases[] = {{"missing", false}, {"file", true}, {"folder", false}, {"dangling", true}, {"link", true}};
    // Taken after the folder is set up, so the difference at the end comes from the OF_EXIST calls
    // alone. Their results are not closed here, which is why none of them may hold a descriptor.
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
    // The refusal has to come before any cutting: an open that truncated the target and then
    // failed would still answer HFILE_ERROR above, but would leave this file empty.
    EXPECT_EQ(ReadWholeFile(dir / "target"), "keep me");
    EXPECT_EQ(Create(dir / "dangling"), HFILE_ERROR);
    // Creating through a dangling link would make the file it points to, so its absence shows that
    // the link was not followed.
    EXPECT_FALSE(FileExists(dir / "absent"));

    EXPECT_EQ(Create(dir / "no-such-folder/x"), HFILE_ERROR);
    mkdir((dir / "folder").c_str(), 0755);
    EXPECT_EQ(Create(dir / "folder"), HFILE_ERROR);
}

TEST(OpenFile, NewFilesAreReadWriteUnderTheUmaskAndNeverExecutable)
{
    TempDir dir;
    struct Case {
        // The expected mode is 0666 with the umask bits taken away: 0666 without 022 is 0644, and
        // without 077 it is 0600.
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}};
    // The umask belongs to the whole process, so the old value is kept here and put back after the
    // loop for the tests that follow.
    mode_t saved = umask(022);
    for (const Case& c : cases) {
        umask(c.umask);
        // Each case needs a fresh name, since a file that already exists keeps its mode when it is
        // opened again. The number is printed in decimal: 022 gives "mode18".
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
        // Every 500 steps carry 499 * 45 + 200000 = 222455 bytes, so small pieces are waiting in
        // the buffer whenever a large one arrives and must reach the file ahead of it.
        size_t n = step % 500 == 499 ? 200000 : 45;
        n = std::min(n, data.size() - pos);
        ASSERT_EQ(_lwrite(file, data.data() + pos, static_cast<UINT>(n)), n);
        pos += n;
        ++step;
        // Asked in mid-stream, at 2 * 222455 = 444910 bytes: the position must include what is
        // still buffered, and the writes after it must go on from the same place.
        if (step == 1000) {
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(pos));
        }
    }
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(data.size()));
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "out"), data);
}

TEST(LWrite, RoomLentInTheBufferMixesWithWrites)
{
    // Pieces made in the lent room where it holds them, written where it
    // does not, across the growing buffers: the bytes and the position are
    // those of plain writes, and a full buffer lends no room until a write
    // hands it on.
    TempDir dir;
    std::string data = RandomBytes(3 * 1024 * 1024 + 17, 11);
    HFILE file = Create(dir / "out");
    ASSERT_NE(file, HFILE_ERROR);
    size_t pos = 0, step = 0, made = 0, full = 0;
    while (pos < data.size()) {
        size_t n = std::min<size_t>(step % 700 == 699 ? 300000 : step % 2 ? 45 : 61, data.size() - pos);
        void* room = nullptr;
        const UINT left = _lwriteroom(file, &room);
        // A full buffer still gives a pointer, with a room of 0. A null pointer is kept for
        // handles that can take nothing, such as a closed or failed file, so the two cases can be
        // told apart.
        ASSERT_NE(room, nullptr);
        full += left == 0;
        if (left >= n) {
            std::memcpy(room, data.data() + pos, n);
            // Copying into the room does not count as writing; this call tells the file how many
            // bytes were made there. The count must not exceed the room lent, which the test above
            // ensures.
            _lwritten(file, static_cast<UINT>(n));
            ++made;
        } else {
            ASSERT_EQ(_lwrite(file, data.data() + pos, static_cast<UINT>(n)), n);
        }
        pos += n;
        if (++step == 1000) {
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(pos));
        }
    }
    // Guards the test itself: if little or no room were ever lent, each piece would go through
    // _lwrite and the comparisons below would pass without trying the lent path.
    EXPECT_GT(made, step / 2);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(data.size()));
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "out"), data);

    // Exactly filled, the buffer lends none; the next write makes room.
    file = Create(dir / "exact");
    void* room = nullptr;
    UINT left = _lwriteroom(file, &room);
    // The size of the room is taken from the call, not assumed, so the buffer is filled to its
    // last byte whatever its size.
    ASSERT_GT(left, 0u);
    std::memset(room, 'x', left);
    _lwritten(file, left);
    EXPECT_EQ(_lwriteroom(file, &room), 0u);
    EXPECT_NE(room, nullptr);
    ASSERT_EQ(_lwrite(file, "y", 1), 1u);
    EXPECT_GT(_lwriteroom(file, &room), 0u);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(left) + 1);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "exact"), std::string(left, 'x') + "y");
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
    // A move of 0 from the current place changes nothing, but it makes the buffered bytes reach
    // the file before it answers. Other tests here rely on it for that, and to learn of a failed
    // write.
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
    // The first handle was valid until the close just above, so its old number must be refused
    // like those that were not opened here.
    for (HFILE bad : {file, HFILE_ERROR, 0, 12345}) {
        EXPECT_EQ(_lwrite(bad, "abc", 3), 0u) << bad;
        // Starts as a non-null pointer, so finding null afterwards proves that the call set it and
        // did not merely leave it alone.
        void* room = &room;
        EXPECT_EQ(_lwriteroom(bad, &room), 0u) << bad;
        EXPECT_EQ(room, nullptr) << bad;
        EXPECT_EQ(_llseek(bad, 0, FILE_CURRENT), -1) << bad;
        EXPECT_EQ(_lclose(bad), HFILE_ERROR) << bad;
    }
}

// A file size limit makes write() fail with EFBIG, as a full disk would fail
// it. The limit holds for the whole process, so each case runs in a child.
struct WriteFailure {
    const char* what;
    // In bytes. The file must end up exactly this long, so what lies before the limit is kept even
    // though the write that crosses it fails.
    rlim_t limit;
    int pieces;  // of 45 bytes each
    bool seek;   // ask the position before closing
    // expected
    bool allWritesFull;
    int64_t position;  // -2: not asked
    // Each piece made in the lent room where it holds one, written otherwise.
    bool lent = false;
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.what; }

class LWriteFailure : public testing::TestWithParam<WriteFailure> {};

// The child only records what it saw in RESULT; the checks are made in the parent, which also
// measures the file the child left. The writing goes on after the first short write, so that the
// calls after a failure are tried too.
TEST_P(LWriteFailure, NeverPassesUnseen)
{
    const WriteFailure& c = GetParam();
    TempDir dir;
    std::string path = dir / "out";
    struct RESULT {
        // zeroAfterShort starts as 1 and is cleared by the first call that takes or lends
        // something after a failure, so a case with no short write passes it unchanged.
        int64_t shortWrites = 0, zeroAfterShort = 1, position = -2, closeResult = 0;
    };
    const RESULT r = InChildWithFileSizeLimit<RESULT>(c.limit, [&](RESULT& got) {
        HFILE file = Create(path);
        std::string line(45, 'M');
        bool seenShort = false;
        for (int i = 0; i < c.pieces; ++i) {
            void* room = nullptr;
            // Without lent the room stays 0 and the pointer null, so each piece goes to _lwrite
            // and the check on the pointer below cannot fail.
            const UINT left = c.lent ? _lwriteroom(file, &room) : 0;
            if (seenShort && room)
                got.zeroAfterShort = 0;
            UINT n;
            if (left >= 45) {
                std::memcpy(room, line.data(), 45);
                _lwritten(file, 45);
                n = 45;
            } else {
                n = _lwrite(file, line.data(), 45);
            }
            if (seenShort && n != 0)
                got.zeroAfterShort = 0;
            // A count between 0 and 45 is a failure as much as 0 is: the caller must compare with
            // what it asked for, not just test for zero.
            if (n < 45) {
                ++got.shortWrites;
                seenShort = true;
            }
        }
        if (c.seek)
            got.position = _llseek(file, 0, FILE_CURRENT);
        got.closeResult = _lclose(file);
    });

    EXPECT_EQ(r.shortWrites == 0, c.allWritesFull);
    EXPECT_EQ(r.zeroAfterShort, 1) << "once a write failed, nothing more is taken";
    EXPECT_EQ(r.position, c.position);
    // Every case expects this, including those where a short write or the position has already
    // shown the failure: the close reports it again, so a caller that checks only the close still
    // learns of the loss.
    EXPECT_EQ(r.closeResult, HFILE_ERROR);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(static_cast<rlim_t>(st.st_size), c.limit);
}

// The piece counts choose where the failure is met. 100 pieces are 4500 bytes, which stay in the
// first 64 KiB buffer; 2223 are 100035, so one buffer of 65536 is handed on and the rest waits in
// the next; 10000 are 450000, enough for later writes to meet the failure. Hence allWritesFull is
// false only for the last group. The names become parts of test names, so they must be unique and
// made of letters, digits or underscores.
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
        WriteFailure{"close", 1000, 100, false, true, -2},
        // The writer thread meets the limit in a buffer handed to it; the
        // caller learns it at the position or the close.
        WriteFailure{"writerSeek", 30000, 2223, true, true, 30000},
        WriteFailure{"writerClose", 30000, 2223, false, true, -2},
        // The same through the lent room: a failed file lends none, and the
        // failure shows at the same calls.
        WriteFailure{"lentBuffer", 100000, 10000, false, false, -2, true},
        WriteFailure{"lentPosition", 100000, 10000, true, false, 100000, true},
        WriteFailure{"lentSeek", 1000, 100, true, true, 1000, true},
        WriteFailure{"lentWriterSeek", 30000, 2223, true, true, 30000, true},
        WriteFailure{"lentWriterClose", 30000, 2223, false, true, -2, true}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.what); });

namespace {

// Linux lists one entry here for each thread of the process, the calling one included, so a result
// is useful only against an earlier count. Names with a leading dot are the folder's own entries.
int ThreadCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(dir);
    return count;
}

// Everything left in the file, read count bytes at a time.
std::string ReadAll(HFILE file, UINT count)
{
    std::string got, piece(count, '\0');
    for (;;) {
        // An error comes back as HFILE_ERROR turned unsigned, a huge count, so it has to be tested
        // apart from 0. Taken as a length it would append the whole piece again and loop on. The
        // caller sees an error only as missing bytes.
        UINT n = _lread(file, piece.data(), count);
        if (n == 0 || n == static_cast<UINT>(HFILE_ERROR))
            return got;
        got.append(piece, 0, n);
    }
}

}  // namespace

TEST(LRead, ReadsEveryByteInPiecesOfAnySizeThenZero)
{
    TempDir dir;
    const std::string data = RandomBytes(2 * 1024 * 1024 + 5, 3);
    WriteWholeFile(dir / "in", data);
    const int threads = ThreadCount();
    // The file has 2097157 bytes: 45 does not divide the buffer size, 65536 equals it, 1000000
    // spans many buffers and 3000000 asks for more than the whole file.
    for (UINT count : {45u, 65536u, 1000000u, 3000000u}) {
        HFILE file = _lopen((dir / "in").c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        EXPECT_EQ(ReadAll(file, count), data) << count;
        char byte;
        EXPECT_EQ(_lread(file, &byte, 1), 0u) << "the end stays the end";
        EXPECT_EQ(_lclose(file), 0);
        EXPECT_EQ(ThreadCount(), threads) << "the reader ends with the close";
    }
}

TEST(LRead, PositionCountsWhatWasTakenNotWhatWasReadAhead)
{
    TempDir dir;
    const std::string data = RandomBytes(300000, 5);
    WriteWholeFile(dir / "in", data);
    HFILE file = _lopen((dir / "in").c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    std::string piece(1000, '\0');
    ASSERT_EQ(_lread(file, piece.data(), 1000), 1000u);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 1000);
    // The seek must drop what was read ahead from byte 1000 on; otherwise the next read would give
    // those old bytes and not the 100000 that follow this place.
    EXPECT_EQ(_llseek(file, 200000, FILE_BEGIN), 200000);
    EXPECT_EQ(ReadAll(file, 4096), data.substr(200000));
    EXPECT_EQ(_lclose(file), 0);
}

TEST(LRead, FailuresShowAtTheOpenOrTheFirstRead)
{
    TempDir dir;
    EXPECT_EQ(_lopen((dir / "missing").c_str(), OF_READ), HFILE_ERROR);
    mkdir((dir / "folder").c_str(), 0755);
    HFILE folder = _lopen((dir / "folder").c_str(), OF_READ);
    ASSERT_NE(folder, HFILE_ERROR);
    char byte;
    // Cleared so that the EISDIR below must come from this read and not from an earlier call.
    errno = 0;
    EXPECT_EQ(_lread(folder, &byte, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(_lread(folder, &byte, 1), static_cast<UINT>(HFILE_ERROR)) << "and stay";
    // A failed read does not spoil the close, unlike a failed write: nothing of the caller's was
    // lost.
    EXPECT_EQ(_lclose(folder), 0);

    WriteWholeFile(dir / "file", "x");
    HFILE writing = _lcreat((dir / "out").c_str(), 0);
    HFILE reading = _lopen((dir / "file").c_str(), OF_READ);
    // The two calls answer a handle of the wrong direction differently: _lread with HFILE_ERROR,
    // _lwrite with 0. Neither refusal harms the handle, as both closes still succeed.
    EXPECT_EQ(_lread(writing, &byte, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lwrite(reading, "x", 1), 0u);
    EXPECT_EQ(_lclose(writing), 0);
    EXPECT_EQ(_lclose(reading), 0);
}

TEST(LReadAhead, LendsTheBuffersInOrderBesideLRead)
{
    // Far more buffers than the ring holds, taken by loans and by _lread
    // calls mixed: every byte comes once, in order, then the end.
    TempDir dir;
    const std::string data = RandomBytes(2 * 1024 * 1024 + 5, 9);
    WriteWholeFile(dir / "in", data);
    HFILE file = _lopen((dir / "in").c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    std::string got(1000, '\0');
    ASSERT_EQ(_lread(file, got.data(), 1000), 1000u);
    const void* lent = nullptr;
    UINT n = _lreadahead(file, &lent);
    EXPECT_EQ(n, 65536u - 1000) << "the rest of the buffer _lread began";
    got.append(static_cast<const char*>(lent), n);
    // A loan counts as taken in full as soon as it is made, whatever the caller then does with it:
    // 1000 read and 64536 lent give 65536.
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 65536) << "and the position stays";
    // Each loan is copied out before the next call on the file. After a read of 3 bytes from a
    // fresh buffer, the next loan is what remains of that buffer, 65533 bytes when it was full.
    for (int loans = 0; (n = _lreadahead(file, &lent)) != 0; ++loans) {
        ASSERT_NE(n, static_cast<UINT>(HFILE_ERROR));
        ASSERT_LE(n, 65536u);
        got.append(static_cast<const char*>(lent), n);
        if (loans % 5 == 0) {
            std::string piece(3, '\0');
            UINT taken = _lread(file, piece.data(), 3);
            got.append(piece, 0, taken);
        }
    }
    EXPECT_EQ(lent, nullptr);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(_lreadahead(file, &lent), 0u) << "the end stays the end";
    char byte;
    EXPECT_EQ(_lread(file, &byte, 1), 0u);
    EXPECT_EQ(_lclose(file), 0);
}

TEST(LReadAhead, FailuresAnswerHfileError)
{
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    HFILE folder = _lopen((dir / "folder").c_str(), OF_READ);
    ASSERT_NE(folder, HFILE_ERROR);
    // Not null at the start, so that the null expected below must have been set by the failing
    // call.
    const void* lent = &lent;
    errno = 0;
    EXPECT_EQ(_lreadahead(folder, &lent), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(lent, nullptr);
    EXPECT_EQ(_lreadahead(folder, &lent), static_cast<UINT>(HFILE_ERROR)) << "and stay";
    EXPECT_EQ(_lclose(folder), 0);

    HFILE writing = _lcreat((dir / "out").c_str(), 0);
    EXPECT_EQ(_lreadahead(writing, &lent), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(_lclose(writing), 0);
    EXPECT_EQ(_lreadahead(writing, &lent), static_cast<UINT>(HFILE_ERROR)) << "a closed handle";
}

TEST(LRead, CloseEndsAReaderWaitingOnAPipe)
{
    TempDir dir;
    const int threads = ThreadCount();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    // Opening through /proc gives the file a descriptor of its own on the same pipe, so ends[0]
    // still belongs to the test and is closed separately at the end.
    HFILE file = _lopen(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char got[3];
    EXPECT_EQ(_lread(file, got, 3), 3u) << "what the pipe holds, as it comes";
    // No end of input can come while ends[1] is open, and it is closed only later, so a close that
    // waited for the reader to finish by itself would hang here.
    EXPECT_EQ(_lclose(file), 0) << "the writer end is still open: the reader waits";
    EXPECT_EQ(ThreadCount(), threads);
    close(ends[0]);
    close(ends[1]);
}

TEST(LRead, AFifoOpensAtOnceAndTheBlockingHookEndsAWait)
{
    TempDir dir;
    const std::string path = dir / "fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Static because the hook is a plain function pointer: its lambda can capture nothing and
    // reaches only variables such as these.
    static int calls;
    static int giveUpAfter;
    EXPECT_EQ(SetBlockingHook([]() -> BOOL { return ++calls > giveUpAfter; }), nullptr);
    // No writer yet: the open does not wait for one; the read waits, giving
    // way to the hook, until the hook gives the wait up.
    HFILE file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    calls = 0;
    giveUpAfter = 3;
    const void* lent;
    errno = 0;
    EXPECT_EQ(_lreadahead(file, &lent), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(errno, EINTR);
    // The hook answers false for calls 1, 2 and 3 and gives up when 4 > 3, so the wait ends at the
    // fourth call.
    EXPECT_EQ(calls, 4);
    char byte;
    // The count is not reset, so the next call of the hook gives up again. This error does not
    // stick to the file, unlike EISDIR from a folder: the same handle reads normally further down.
    EXPECT_EQ(_lread(file, &byte, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(errno, EINTR);

    // A writer comes: what it writes is read, and its close ends the input.
    giveUpAfter = 1 << 30;
    // With O_NONBLOCK this open fails at once if nobody has the FIFO open for reading, so its
    // success also shows that the file kept its end open through the waits given up.
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "hello", 5), 5);
    close(writer);
    ASSERT_EQ(_lreadahead(file, &lent), 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(lent), 5), "hello");
    // The writer closed before anything was read, yet its 5 bytes come first and the end only
    // after them.
    EXPECT_EQ(_lreadahead(file, &lent), 0u);
    EXPECT_EQ(_lclose(file), 0);
    SetBlockingHook(nullptr);
}

TEST(LCreat, CutsAndFollowsLinks)
{
    TempDir dir;
    WriteWholeFile(dir / "target", "old contents");
    symlink((dir / "target").c_str(), (dir / "link").c_str());
    // The same kind of link that OpenFile with OF_CREATE refuses is followed here, and it is the
    // target that is cut and rewritten.
    HFILE file = _lcreat((dir / "link").c_str(), 0);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "new", 3), 3u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadWholeFile(dir / "target"), "new");
    EXPECT_EQ(_lcreat((dir / "no-such-folder/x").c_str(), 0), HFILE_ERROR);
}

TEST(LWrite, LargeFileGetsBackWhatWasReservedAndLeavesNoThread)
{
    TempDir dir;
    const int threads = ThreadCount();
    const std::string data = RandomBytes(5 * 1024 * 1024 + 3, 9);
    HFILE file = Create(dir / "out");
    ASSERT_NE(file, HFILE_ERROR);
    // Pieces of 63 bytes do not fit evenly into a buffer: 1040 of them make 65520, so the next has
    // 16 bytes before the 65536 mark and 47 after it. The last piece is 23 bytes.
    for (size_t at = 0; at < data.size(); at += 63)
        ASSERT_EQ(_lwrite(file, data.data() + at, static_cast<UINT>(std::min<size_t>(63, data.size() - at))),
                  std::min<size_t>(63, data.size() - at));
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(ReadWholeFile(dir / "out"), data);
    struct stat st;
    ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes whatever the file system's block size. Space reserved
    // past the end must be given back by the close; the 64 KiB of slack leaves room for rounding
    // up to whole blocks.
    EXPECT_LT(st.st_blocks * 512, st.st_size + 64 * 1024);
}
