// What the coding core works over: bytes in, bytes out, and a listener for
// what a front end shows of its work. The core opens no file and knows no
// window; everything it needs comes in through these.
#pragma once
#include <cstddef>
#include <string>

// An input read in buffers that the source lends.
class BYTESOURCE {
public:
    virtual ~BYTESOURCE() = default;
    // The next bytes of the input, valid until the next call: their count,
    // 0 at the end, -1 after a read error (its errno in *error).
    virtual long Lend(const char** data, int* error) = 0;
};

// An input read into the caller's buffer.
class BYTEREADER {
public:
    virtual ~BYTEREADER() = default;
    // Up to count bytes: their count, 0 at the end, -1 after a read error
    // (its errno in *error).
    virtual long Read(void* buffer, size_t count, int* error) = 0;
};

// Where decoded bytes or encoded text go.
class BYTESINK {
public:
    virtual ~BYTESINK() = default;
    // 0 when every byte was taken, else the errno of the failed write.
    virtual int Write(const void* data, size_t count) = 0;
    // Room of the sink's own for the next bytes, made there in place instead
    // of written: its size in *count (0 when it is full: the next Write
    // makes more), nullptr when the sink lends none (it never does, or it
    // takes no more bytes; Write then says why). Taken passes on the first
    // count bytes made there; any Write ends the loan.
    virtual unsigned char* Room(size_t* count)
    {
        *count = 0;
        return nullptr;
    }
    virtual void Taken(size_t) {}
};

// What the core reports while it works, each as a message and its values;
// the log gives each message its words.
enum class CodeMessage {
    BadChecksumLines,     // first, last
    DisagreeingLines,     // first, last, name
    InputEndedUnexpectedly,
    LineCount,            // first: the count
    MayBeMissingData,     // name, first: the input line
    WriteError,           // name, error
};

struct CODEEVENT {
    CodeMessage message;
    unsigned long first = 0;
    unsigned long last = 0;
    std::string name;
    int error = 0;
};

class CODELISTENER {
public:
    virtual ~CODELISTENER() = default;
    // Once per line of work, so that a window stays alive; true when the user
    // asked to stop meanwhile.
    virtual bool Yield() = 0;
    // Asked at every line: the user's request to stop the job.
    virtual bool StopRequested() = 0;
    virtual void Report(const CODEEVENT& event) = 0;
};
