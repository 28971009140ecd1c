// _lwatch and _lwatched: every byte written to a watched file is shown, once
// and in order, whichever way it was written; a small file is shown on the
// caller's thread, a large one beside the writer; a failure or the end of
// the watch shows nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/winapi.h"
#include "testutil.h"

namespace {

HFILE Create(const std::string& path)
{
    OFSTRUCT record{};
    return OpenFile(path.c_str(), &record, OF_CREATE | OF_WRITE | OF_SHARE_DENY_WRITE);
}

int ThreadCount()
{
    return EntriesIn("/proc/self/task");
}

// What a watch was shown, and on which threads. A slow watch sleeps a
// little at every call, so that a caller that did not wait for it would
// fill a buffer still being shown.
struct SEEN {
    std::string bytes;
    int calls = 0;
    int callerCalls = 0;
    std::thread::id caller = std::this_thread::get_id();
    bool slow = false;
};

void Watch(void* context, const void* data, UINT count)
{
    SEEN& seen = *static_cast<SEEN*>(context);
    if (seen.slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    seen.bytes.append(static_cast<const char*>(data), count);
    ++seen.calls;
    seen.callerCalls += std::this_thread::get_id() == seen.caller;
}

enum class Way { Writes, Lent, Large };

// One piece written the given way: in the lent room where it holds the
// piece, else with _lwrite; Large writes pieces larger than a buffer now
// and then.
void WritePiece(HFILE file, Way way, const char* data, size_t n)
{
    void* room = nullptr;
    if (way == Way::Lent && _lwriteroom(file, &room) >= n) {
        std::memcpy(room, data, n);
        _lwritten(file, static_cast<UINT>(n));
        return;
    }
    ASSERT_EQ(_lwrite(file, data, static_cast<UINT>(n)), n);
}

size_t PieceSize(Way way, size_t step)
{
    if (way == Way::Large && step % 300 == 299)
        return 200000;
    return step % 2 ? 45 : 61;
}

}  // namespace

TEST(LWatch, ShowsEveryByteWrittenOnceAndInOrder)
{
    constexpr size_t K = 1024;
    struct Case {
        size_t size;
        Way way;
        size_t watchFrom;  // bytes written before the watch starts
        bool slow;
    } cases[] = {
        // Within the first buffer, at its end and just past it.
        {0, Way::Writes, 0, false},
        {1, Way::Writes, 0, false},
        {45, Way::Lent, 0, false},
        {64 * K - 1, Way::Writes, 0, false},
        {64 * K, Way::Lent, 0, false},
        {64 * K + 1, Way::Writes, 0, false},
        {64 * K + 1, Way::Lent, 0, false},
        // At the ends of the growing buffers (64, 128, 256 KiB...).
        {192 * K, Way::Writes, 0, true},
        {192 * K + 1, Way::Lent, 0, true},
        {448 * K, Way::Lent, 0, false},
        // Large files, with pieces larger than a buffer and a slow watch.
        {3 * K * K + 17, Way::Writes, 0, false},
        {3 * K * K + 17, Way::Lent, 0, true},
        {5 * K * K + 3, Way::Large, 0, true},
        // A watch that starts part-way sees only what comes after.
        {100, Way::Writes, 40, false},
        {300 * K, Way::Lent, 70 * K + 5, false},
        {3 * K * K, Way::Large, 2 * K * K + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, way " << static_cast<int>(c.way) << ", from "
                                        << c.watchFrom);
        TempDir dir;
        const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size));
        HFILE file = Create(dir / "out");
        ASSERT_NE(file, HFILE_ERROR);
        SEEN seen;
        seen.slow = c.slow;
        bool watching = false;
        size_t pos = 0, step = 0;
        while (pos < data.size() || !watching) {
            if (!watching && pos >= c.watchFrom) {
                ASSERT_TRUE(_lwatch(file, Watch, &seen));
                watching = true;
                continue;
            }
            size_t n = std::min(PieceSize(c.way, step++), data.size() - pos);
            if (!watching)
                n = std::min(n, c.watchFrom - pos);
            WritePiece(file, c.way, data.data() + pos, n);
            pos += n;
            // Each wait has shown everything written so far.
            if (watching && step % 5000 == 0) {
                _lwatched(file);
                ASSERT_EQ(seen.bytes.size(), pos - c.watchFrom);
            }
        }
        _lwatched(file);
        EXPECT_EQ(seen.bytes == data.substr(c.watchFrom), true);
        const int calls = seen.calls;
        EXPECT_EQ(_lclose(file), 0);
        EXPECT_EQ(seen.calls, calls) << "the close has nothing left to show";
        EXPECT_EQ(ReadWholeFile(dir / "out") == data, true);
        if (c.size <= 64 * K) {
            EXPECT_EQ(seen.callerCalls, seen.calls) << "a file in one buffer is shown on the caller's thread";
        }
        if (c.size > 2 * 64 * K) {
            EXPECT_LT(seen.callerCalls, seen.calls) << "the buffers handed on are shown beside the writer";
        }
    }
}

TEST(LWatch, ASmallFileStartsNoThreadAndALargeOneOneBesideTheWriter)
{
    TempDir dir;
    const int before = ThreadCount();
    struct Case {
        size_t size;
        int threads;  // the most beyond the caller's while it is written
    } cases[] = {{2000, 0}, {64 * 1024, 0}, {3 * 1024 * 1024, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string data = RandomBytes(c.size, 5);
        HFILE file = Create(dir / "out");
        SEEN seen;
        ASSERT_TRUE(_lwatch(file, Watch, &seen));
        int most = ThreadCount();
        for (size_t at = 0; at < data.size(); at += 1000) {
            ASSERT_EQ(_lwrite(file, data.data() + at, static_cast<UINT>(std::min<size_t>(1000, data.size() - at))),
                      std::min<size_t>(1000, data.size() - at));
            most = std::max(most, ThreadCount());
        }
        _lwatched(file);
        EXPECT_EQ(seen.bytes.size(), data.size());
        EXPECT_EQ(_lclose(file), 0);
        EXPECT_EQ(most - before, c.threads);
        EXPECT_EQ(ThreadCount(), before);
    }
}

TEST(LWatch, AnEndedWatchSeesNothingMoreAndSeekAndCloseShowWhatIsLeft)
{
    TempDir dir;
    const std::string data = RandomBytes(200000, 8);
    struct Case {
        const char* what;
        size_t upTo;  // bytes written while watched
        // How the watch learns the last of them: 0 ends the watch, 1 asks
        // the position, 2 closes the file.
        int end;
    } cases[] = {
        {"end in the first buffer", 1000, 0},
        {"end past it", 150000, 0},
        {"position in the first buffer", 1000, 1},
        {"position past it", 150000, 1},
        {"close in the first buffer", 1000, 2},
        {"close past it", 150000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HFILE file = Create(dir / "out");
        SEEN seen;
        ASSERT_TRUE(_lwatch(file, Watch, &seen));
        for (size_t at = 0; at < c.upTo; at += 500)
            _lwrite(file, data.data() + at, static_cast<UINT>(std::min<size_t>(500, c.upTo - at)));
        if (c.end == 2) {
            EXPECT_EQ(_lclose(file), 0);
            EXPECT_EQ(seen.bytes == data.substr(0, c.upTo), true);
            continue;
        }
        if (c.end == 0)
            EXPECT_TRUE(_lwatch(file, nullptr, nullptr));
        else
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), static_cast<int64_t>(c.upTo));
        EXPECT_EQ(seen.bytes == data.substr(0, c.upTo), true) << "shown before the call answers";
        if (c.end == 0) {
            _lwrite(file, data.data() + c.upTo, static_cast<UINT>(data.size() - c.upTo));
            _lwatched(file);
            EXPECT_EQ(seen.bytes.size(), c.upTo) << "nothing after the end of the watch";
        }
        EXPECT_EQ(_lclose(file), 0);
    }
}

TEST(LWatch, FilesThatTakeNoBytesTakeNoWatch)
{
    TempDir dir;
    WriteWholeFile(dir / "in", "text");
    SEEN seen;
    HFILE reading = _lopen((dir / "in").c_str(), OF_READ);
    for (HFILE bad : {HFILE_ERROR, HFILE(0), reading}) {
        EXPECT_FALSE(_lwatch(bad, Watch, &seen)) << bad;
        _lwatched(bad);
    }
    _lclose(reading);
    EXPECT_EQ(seen.calls, 0);
}

// A write that fails part-way: the watch is shown every byte that reached
// the file, in order, and after the failure shows nothing new and is not
// taken again. The limit holds for the whole process, so each case runs in
// a child.
TEST(LWatch, AFailedWriteShowsWhatWentToTheWriterAndNoMore)
{
    struct Case {
        rlim_t limit;
        Way way;
    } cases[] = {{1000, Way::Writes}, {30000, Way::Lent}, {100000, Way::Writes}, {100000, Way::Lent},
                 {700000, Way::Large}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        TempDir dir;
        const std::string path = dir / "out";
        const std::string data = RandomBytes(2 * 1024 * 1024, 4);
        struct RESULT {
            int64_t prefix = 0, shown = 0, shownAtFailure = -1, watchAgain = 1;
        };
        const RESULT r = InChildWithFileSizeLimit<RESULT>(c.limit, [&](RESULT& out) {
            HFILE file = Create(path);
            SEEN seen;
            _lwatch(file, Watch, &seen);
            size_t pos = 0, step = 0;
            while (pos < data.size()) {
                const size_t n = std::min(PieceSize(c.way, step++), data.size() - pos);
                void* room = nullptr;
                UINT got;
                if (c.way == Way::Lent && _lwriteroom(file, &room) >= n) {
                    std::memcpy(room, data.data() + pos, n);
                    _lwritten(file, static_cast<UINT>(n));
                    got = static_cast<UINT>(n);
                } else {
                    got = _lwrite(file, data.data() + pos, static_cast<UINT>(n));
                }
                if (got < n)
                    break;
                pos += n;
            }
            _llseek(file, 0, FILE_CURRENT);
            _lwatched(file);
            out.shownAtFailure = static_cast<int64_t>(seen.bytes.size());
            _lwrite(file, data.data(), 100);
            out.watchAgain = _lwatch(file, Watch, &seen);
            _lclose(file);
            out.shown = static_cast<int64_t>(seen.bytes.size());
            out.prefix = data.compare(0, seen.bytes.size(), seen.bytes) == 0;
        });
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(static_cast<rlim_t>(st.st_size), c.limit);
        EXPECT_EQ(r.prefix, 1) << "shown in order from the first byte";
        EXPECT_GE(r.shownAtFailure, static_cast<int64_t>(c.limit)) << "every byte that reached the file";
        EXPECT_LT(r.shownAtFailure, static_cast<int64_t>(data.size()));
        EXPECT_EQ(r.shown, r.shownAtFailure) << "nothing after the failure";
        EXPECT_EQ(r.watchAgain, 0);
    }
}
