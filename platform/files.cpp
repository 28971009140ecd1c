// OpenFile, _lwrite, _llseek and _lclose over POSIX file descriptors.
//
// The decoder writes a few dozen bytes per _lwrite call, millions of times, so
// every open file has a write buffer: a call costs a table lookup and a memcpy,
// and the kernel sees one write per buffer. A buffer that cannot be written out
// marks the file as failed for good: the bytes of that call and of every later
// one are reported short, the position counts only what reached the file, and
// _lclose answers HFILE_ERROR.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/winapi.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

struct OpenStream {
    int fd = -1;
    bool failed = false;
    size_t used = 0;
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
};

// Handle h is slot h - 1. The program runs on one thread, so no lock.
std::vector<std::unique_ptr<OpenStream>> Streams;

OpenStream* StreamOf(HFILE file)
{
    size_t slot = static_cast<size_t>(file) - 1;
    if (file <= 0 || slot >= Streams.size())
        return nullptr;
    return Streams[slot].get();
}

HFILE AddStream(int fd)
{
    auto stream = std::make_unique<OpenStream>();
    stream->fd = fd;
    for (size_t i = 0; i < Streams.size(); ++i) {
        if (!Streams[i]) {
            Streams[i] = std::move(stream);
            return static_cast<HFILE>(i + 1);
        }
    }
    Streams.push_back(std::move(stream));
    return static_cast<HFILE>(Streams.size());
}

// Writes all of data, going on after partial writes and interruptions; returns
// the number of bytes that reached the file.
size_t WriteAll(int fd, const char* data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes out the buffer; on failure the file is marked failed and the bytes
// that did not reach it are dropped, so that no later position counts them.
bool Flush(OpenStream& s)
{
    if (s.failed)
        return false;
    size_t done = WriteAll(s.fd, s.buffer.get(), s.used);
    if (done < s.used)
        s.failed = true;
    s.used = 0;
    return !s.failed;
}

// Windows error codes in the open-file record.
WORD ErrorCode(int err)
{
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS:
        return 5;
    default:
        return 31;
    }
}

void FillRecord(LPOFSTRUCT record, LPCSTR path, int err)
{
    if (!record)
        return;
    record->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
    record->fFixedDisk = 1;
    record->nErrCode = err ? ErrorCode(err) : 0;
    std::string full = path;
    if (!full.empty() && full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            full = std::string(cwd) + "/" + full;
    }
    size_t n = full.copy(record->szPathName, sizeof record->szPathName - 1);
    record->szPathName[n] = '\0';
}

}  // namespace

HFILE OpenFile(LPCSTR path, LPOFSTRUCT record, UINT style)
{
    if (!path || !*path) {
        FillRecord(record, "", ENOENT);
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        // A link counts even when it points nowhere: whoever writes here next
        // must ask first. A folder is not a file.
        struct stat st;
        if (lstat(path, &st) != 0) {
            FillRecord(record, path, errno);
            return HFILE_ERROR;
        }
        if (S_ISDIR(st.st_mode)) {
            FillRecord(record, path, EISDIR);
            return HFILE_ERROR;
        }
        FillRecord(record, path, 0);
        return 1;
    }
    if (style & OF_CREATE) {
        int fd;
        do
            fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            FillRecord(record, path, errno);
            return HFILE_ERROR;
        }
        FillRecord(record, path, 0);
        return AddStream(fd);
    }
    // Nothing in this program reads through a handle.
    FillRecord(record, path, EINVAL);
    return HFILE_ERROR;
}

UINT _lwrite(HFILE file, const void* data, UINT count)
{
    OpenStream* s = StreamOf(file);
    // Failures answer 0 rather than HFILE_ERROR: as an unsigned count that would
    // read as more than was asked.
    if (!s || s->failed || (!data && count))
        return 0;
    if (count <= kBufferSize - s->used) {
        std::memcpy(s->buffer.get() + s->used, data, count);
        s->used += count;
        return count;
    }
    if (!Flush(*s))
        return 0;
    if (count < kBufferSize) {
        std::memcpy(s->buffer.get(), data, count);
        s->used = count;
        return count;
    }
    size_t done = WriteAll(s->fd, static_cast<const char*>(data), count);
    if (done < count)
        s->failed = true;
    return static_cast<UINT>(done);
}

int64_t _llseek(HFILE file, int64_t offset, int origin)
{
    OpenStream* s = StreamOf(file);
    if (!s)
        return -1;
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR
                 : origin == FILE_END ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    // After a failed flush the descriptor stands where the written bytes end,
    // which is the position to report.
    Flush(*s);
    return lseek(s->fd, static_cast<off_t>(offset), whence);
}

HFILE _lclose(HFILE file)
{
    OpenStream* s = StreamOf(file);
    if (!s)
        return HFILE_ERROR;
    bool ok = Flush(*s);
    // Linux releases the descriptor even when close reports an error, so it is
    // never retried.
    if (close(s->fd) != 0)
        ok = false;
    Streams[static_cast<size_t>(file) - 1].reset();
    return ok ? 0 : HFILE_ERROR;
}
