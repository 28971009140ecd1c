// Files of the program's own in the temporary folder: the text it keeps
// while it reads on, the texts it rebuilds or decodes to read them as
// inputs of their own, the spill files that keep parts and pieces of
// messages out of memory until they join, and the spool of an input whose
// size is not known.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/codec.h"

// The temporary folder: $TMPDIR when it is absolute, else /tmp.
std::string TemporaryFolder();
// A new file in the temporary folder whose name starts with stem
// ("zolterra-partial"), for reading back by its path, which goes into
// *path: its descriptor, or -1 with errno set. The caller unlinks it.
int CreateTemporaryFile(const char* stem, std::string* path);
// Writes all count bytes, going on after partial writes and interruptions:
// 0, or the errno of the write that failed.
int WriteWhole(int fd, const char* data, size_t count);
// A file without a name in the temporary folder, open for reading and
// writing. Where the file system has no unnamed files, a name that starts
// with prefix is taken and given up at once. The descriptor, or -1 with
// errno set.
int CreateUnnamedTemporary(const char* prefix);

// A spill file: bytes appended in blocks, read back by offset. It is made
// at the first append.
class SPILL : public BYTESINK {
public:
    SPILL() = default;
    SPILL(const SPILL&) = delete;
    SPILL& operator=(const SPILL&) = delete;
    ~SPILL() override;

    // The bytes appended so far: the offset of the next.
    uint64_t Size() const { return size_; }
    // 0, or the errno of the create or write that failed; once one has
    // failed, every later append fails with it.
    int Append(const char* data, size_t count);
    int Write(const void* data, size_t count) override;
    // count bytes from offset into buffer; 0, or the errno of the read.
    int Read(uint64_t offset, char* buffer, size_t count);

private:
    int Drain();

    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
    std::vector<char> buffer_;
};
