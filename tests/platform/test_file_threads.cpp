// Which files get a thread of their own: a file that fits in one buffer is
// read and written on the caller's thread, one of up to 512 KiB is read
// there; a larger one gets its reader or writer. Seen through the process's thread count, the file's bytes, and the
// standard streams lent as file handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/winapi.h"
#include "testutil.h"

namespace {

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Reads the whole file through the read-ahead; the most threads seen while
// it is open.
std::string ReadThrough(const std::string& path, int* threads)
{
    HFILE file = _lopen(path.c_str(), OF_READ);
    EXPECT_NE(file, HFILE_ERROR);
    std::string bytes;
    *threads = ThreadCount();
    for (;;) {
        const void* data;
        UINT got = _lreadahead(file, &data);
        *threads = std::max(*threads, ThreadCount());
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR))
            break;
        bytes.append(static_cast<const char*>(data), got);
    }
    _lclose(file);
    return bytes;
}

int WriteThrough(const std::string& path, const std::string& bytes)
{
    HFILE file = _lcreat(path.c_str(), 0);
    EXPECT_NE(file, HFILE_ERROR);
    int threads = ThreadCount();
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        const std::string part = bytes.substr(at, 1000);
        _lwrite(file, part.data(), static_cast<UINT>(part.size()));
        threads = std::max(threads, ThreadCount());
    }
    EXPECT_EQ(_lclose(file), 0);
    return threads;
}

}  // namespace

TEST(FileThreads, ASmallFileIsReadAndWrittenOnTheCallersThread)
{
    TempDir dir;
    const int before = ThreadCount();
    for (size_t size : {size_t{0}, size_t{2000}, size_t{64 * 1024}}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, 3);
        EXPECT_EQ(WriteThrough(dir / "small", bytes), before);
        int threads = 0;
        EXPECT_EQ(ReadThrough(dir / "small", &threads), bytes);
        EXPECT_EQ(threads, before);
        // _lread takes the same way.
        HFILE file = _lopen((dir / "small").c_str(), OF_READ);
        std::string again(size + 1, '\0');
        EXPECT_EQ(_lread(file, again.data(), static_cast<UINT>(again.size())), size);
        EXPECT_EQ(_lread(file, again.data(), 1), 0u);
        EXPECT_EQ(ThreadCount(), before);
        _lclose(file);
    }
}

TEST(FileThreads, AFileOfUpTo512KiBIsReadOnTheCallersThread)
{
    TempDir dir;
    const int before = ThreadCount();
    // Past one buffer, and the whole ring of buffers with the end in the
    // first one again.
    for (size_t size : {size_t{64 * 1024 + 1}, size_t{300 * 1024 + 7}, size_t{512 * 1024}}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, 5);
        WriteThrough(dir / "parts", bytes);
        int threads = 0;
        EXPECT_EQ(ReadThrough(dir / "parts", &threads), bytes);
        EXPECT_EQ(threads, before);
        HFILE file = _lopen((dir / "parts").c_str(), OF_READ);
        std::string again(size + 1, '\0');
        size_t got = 0;
        for (UINT n; (n = _lread(file, again.data() + got, static_cast<UINT>(std::min<size_t>(70000, again.size() - got)))) != 0 &&
                     n != static_cast<UINT>(HFILE_ERROR);)
            got += n;
        EXPECT_EQ(again.substr(0, got), bytes);
        EXPECT_EQ(ThreadCount(), before);
        _lclose(file);
    }
}

TEST(FileThreads, ALargeFileGetsItsReaderAndWriter)
{
    TempDir dir;
    const int before = ThreadCount();
    const std::string bytes = RandomBytes(3 * 1024 * 1024, 4);
    EXPECT_GT(WriteThrough(dir / "large", bytes), before);
    int threads = 0;
    EXPECT_EQ(ReadThrough(dir / "large", &threads), bytes);
    EXPECT_GT(threads, before);
    EXPECT_EQ(ThreadCount(), before);
}

TEST(FileThreads, StandardStreamsAreLentAsFilesAndStayOpen)
{
    TempDir dir;
    const int savedIn = dup(STDIN_FILENO);
    const int savedOut = dup(STDOUT_FILENO);
    WriteWholeFile(dir / "in", "standard input");
    const int in = open((dir / "in").c_str(), O_RDONLY);
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in);
    close(out);

    HFILE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64] = {};
    EXPECT_EQ(_lread(input, buffer, sizeof buffer), 14u);
    EXPECT_EQ(_lclose(input), 0);
    // Each handle counts its own bytes: two sections written one after the
    // other each see their own size.
    for (const char* text : {"first", "second!"}) {
        HFILE output = GetStdHandle(STD_OUTPUT_HANDLE);
        EXPECT_EQ(_lwrite(output, text, static_cast<UINT>(strlen(text))), strlen(text));
        EXPECT_EQ(_llseek(output, 0, FILE_CURRENT), static_cast<int64_t>(strlen(text)));
        EXPECT_EQ(_lclose(output), 0);
    }
    const bool stillOpen = fcntl(STDOUT_FILENO, F_GETFD) != -1;

    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    close(savedIn);
    close(savedOut);
    EXPECT_STREQ(buffer, "standard input");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ReadWholeFile(dir / "out"), "firstsecond!");
}
