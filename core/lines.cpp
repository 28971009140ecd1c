// The bytes come in the buffers the source lends, so they are copied only
// into the caller's line, or not at all for a line taken in place. A line
// that runs on past a lent buffer is read in two pieces.
#include "core/lines.h"

#include <cerrno>
#include <cstring>

bool LINEREADER::Fill()
{
    if (ended_ || failed_)
        return false;
    const char* data;
    int error = 0;
    const long got = source_.Lend(&data, &error);
    if (got < 0) {
        failed_ = true;
        error_ = error ? error : EIO;
        return false;
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    data_ = data;
    pos_ = 0;
    end_ = static_cast<size_t>(got);
    return true;
}

size_t LINEREADER::ReadPiece(char* buffer, size_t room)
{
    if (failed_ || room < 2)
        return 0;
    const size_t limit = room - 1;
    size_t got = 0;
    while (got < limit) {
        if (pos_ == end_ && !Fill())
            break;
        size_t available = end_ - pos_;
        if (available > limit - got)
            available = limit - got;
        const char* from = data_ + pos_;
        const char* lineFeed = static_cast<const char*>(std::memchr(from, '\n', available));
        const size_t take = lineFeed ? static_cast<size_t>(lineFeed - from) + 1 : available;
        std::memcpy(buffer + got, from, take);
        got += take;
        pos_ += take;
        if (lineFeed)
            break;
    }
    if (failed_ || got == 0)
        return 0;
    buffer[got] = '\0';
    Count(buffer, got);
    return got;
}
