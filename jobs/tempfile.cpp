// Files of the program's own in the temporary folder.
#include "jobs/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    // An empty or relative value such as "work" gives /tmp, so the paths never depend on the
    // current directory.
    return folder && folder[0] == '/' ? folder : "/tmp";
}

int CreateTemporaryFile(const char* stem, std::string* path)
{
    *path = TemporaryFolder() + "/" + stem + "-XXXXXX";
    // mkostemp fills in the X's inside *path itself, which is how the caller gets the real name.
    return mkostemp(path->data(), O_CLOEXEC);
}

int WriteWhole(int fd, const char* data, size_t count)
{
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so it is reported as ENOSPC rather than retried
        // forever.
        if (done <= 0)
            return done < 0 ? errno : ENOSPC;
        data += done;
        count -= static_cast<size_t>(done);
    }
    return 0;
}

namespace {

// Appends are gathered into blocks of this size, so that a part decoded a
// line at a time costs one write a block.
constexpr size_t Block = 64 * 1024;

}  // namespace

int CreateUnnamedTemporary(const char* prefix)
{
    const std::string folder = TemporaryFolder();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors that can mean O_TMPFILE is unsupported lead to the named file; others, such as
    // EACCES, go straight back.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = folder + "/" + prefix + "XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            unlink(name.c_str());
    }
    return fd;
}

SPILL::~SPILL()
{
    if (fd_ >= 0)
        close(fd_);
}

int SPILL::Append(const char* data, size_t count)
{
    if (error_ == 0 && fd_ < 0) {
        fd_ = CreateUnnamedTemporary(".zoltwork-spill-");
        if (fd_ < 0)
            error_ = errno;
        else
            buffer_.reserve(Block);
    }
    while (error_ == 0 && count > 0) {
        // A full buffer is drained at once, so there is room here for at least one byte. With
        // 65,000 bytes held, an append of 1,000 puts in 536, drains the block and starts the next
        // with 464.
        const size_t take = std::min(count, Block - buffer_.size());
        buffer_.insert(buffer_.end(), data, data + take);
        data += take;
        count -= take;
        size_ += take;
        if (buffer_.size() == Block)
            error_ = Drain();
    }
    return error_;
}

int SPILL::Write(const void* data, size_t count)
{
    return Append(static_cast<const char*>(data), count);
}

int SPILL::Read(uint64_t offset, char* buffer, size_t count)
{
    // pread sees only what has reached the file, so buffered bytes go out first. It leaves the
    // file offset alone, so later appends still land at the end.
    if (error_ == 0 && !buffer_.empty())
        error_ = Drain();
    if (error_)
        return error_;
    while (count > 0) {
        const ssize_t got = pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // Reaching the end of the file early means the range goes past the bytes appended, and
        // gives EIO.
        if (got <= 0)
            return got < 0 ? errno : EIO;
        buffer += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return 0;
}

int SPILL::Drain()
{
    const int error = WriteWhole(fd_, buffer_.data(), buffer_.size());
    // Cleared even after a failure: the callers keep the error in error_, which stops further
    // appends and reads.
    buffer_.clear();
    return error;
}
