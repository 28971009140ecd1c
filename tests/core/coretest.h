// What the core's tests share: a text lent as an input in buffers of a
// chosen size, a sink that keeps the bytes (or fails), and a listener that
// keeps the core's reports in the log's words.
#pragma once
#include <cerrno>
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
// past failAt bytes fails with that errno.
class STRINGSINK : public BYTESINK {
public:
    int Write(const void* data, size_t count) override
    {
        if (failError_ && bytes.size() + count > failAt_)
            return failError_;
        bytes.append(static_cast<const char*>(data), count);
        return 0;
    }
    void FailAt(size_t at, int error)
    {
        failAt_ = at;
        failError_ = error;
    }
    std::string bytes;

private:
    size_t failAt_ = 0;
    int failError_ = 0;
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
