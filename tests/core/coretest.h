// What the core's tests share: a text lent as an input in buffers of a
// chosen size, a sink that keeps the bytes (or fails), and a listener that
// keeps the core's reports in the log's words.
#pragma once
#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec.h"
#include "log/messages.h"

// The text in buffers of at most chunk bytes; a read error (errno error) in
// place of the buffer after failAfter bytes, when that is set.
class STRINGSOURCE : public BYTESOURCE {
public:
    explicit STRINGSOURCE(std::string text, size_t chunk = 64 * 1024) : text_(std::move(text)), chunk_(chunk) {}
    long Lend(const char** data, int* error) override
    {
        if (failing_ && at_ >= failAfter_) {
            *error = failError_;
            return -1;
        }
        size_t count = std::min(chunk_, text_.size() - at_);
        if (failing_ && at_ + count > failAfter_)
            count = failAfter_ - at_;
        *data = text_.data() + at_;
        at_ += count;
        return static_cast<long>(count);
    }
    void FailAfter(size_t bytes, int error)
    {
        failing_ = true;
        failAfter_ = bytes;
        failError_ = error;
    }

private:
    std::string text_;
    size_t chunk_;
    size_t at_ = 0;
    bool failing_ = false;
    size_t failAfter_ = 0;
    int failError_ = 0;
};

// Keeps what it is given; with a failure set, the write that would take it
// past failAt bytes fails with that errno. With Lend, it lends room of its
// own, at most that many bytes at a time and never up to failAt, which only
// a Write reaches; each room is allocated to its size, so that a store past
// it shows under the address sanitizer, and filled with junk, which must
// never reach the bytes.
class STRINGSINK : public BYTESINK {
public:
    int Write(const void* data, size_t count) override
    {
        lent_ = 0;
        if (failError_ && bytes.size() + count > failAt_)
            return failError_;
        bytes.append(static_cast<const char*>(data), count);
        return 0;
    }
    unsigned char* Room(size_t* count) override
    {
        *count = 0;
        if (!lend_)
            return nullptr;
        size_t size = lend_;
        if (failError_)
            size = bytes.size() < failAt_ ? std::min(size, failAt_ - bytes.size()) : 0;
        room_.reset(new unsigned char[size]);
        std::fill_n(room_.get(), size, 0xA5);
        lent_ = size;
        *count = size;
        return room_.get();
    }
    void Taken(size_t count) override
    {
        if (count > lent_)
            throw std::logic_error("more taken than lent");
        bytes.append(reinterpret_cast<const char*>(room_.get()), count);
        lent_ = 0;
        ++taken;
    }
    void FailAt(size_t at, int error)
    {
        failAt_ = at;
        failError_ = error;
    }
    void Lend(size_t room) { lend_ = room; }
    std::string bytes;
    long taken = 0;

private:
    size_t failAt_ = 0;
    int failError_ = 0;
    size_t lend_ = 0;
    size_t lent_ = 0;
    std::unique_ptr<unsigned char[]> room_;
};

// The core's reports as log lines; yields counted; a stop asked for once
// the given number of yields has passed.
class RECORDER : public CODELISTENER {
public:
    bool Yield() override
    {
        ++yields;
        return StopRequested();
    }
    bool StopRequested() override { return stopAfter >= 0 && yields > stopAfter; }
    void Report(const CODEEVENT& event) override { log.push_back(CodeMessageText(event)); }
    std::vector<std::string> log;
    long yields = 0;
    long stopAfter = -1;
};
