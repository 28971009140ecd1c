// An input file opened for a decode: its bytes through the layer's
// read-ahead, its lines and the section scanner over them, and the job's
// listener, which yields to the window, sees the stop and logs what the
// core reports.
#pragma once
#include "core/scanner.h"
#include "platform/winapi.h"

struct INPUTSTREAM;

// nullptr when the file cannot be opened for reading. A path of "-" is
// standard input.
INPUTSTREAM* OpenInputStream(const char* path);
void CloseInputStream(INPUTSTREAM* input);
// The scanner of the input, which starts outside a body.
SECTIONSCANNER& InputScanner(INPUTSTREAM* input);
// True when path names the file the stream reads.
bool IsInputStreamFile(INPUTSTREAM* input, const char* path);
// The errno of the read error that ended the stream, 0 when none did.
int InputStreamError(INPUTSTREAM* input);

// What a job's core work reports to: the window kept alive, the user's stop,
// and the core's messages logged in their words.
class JOBLISTENER : public CODELISTENER {
public:
    void Yield() override;
    bool StopRequested() override;
    void Report(const CODEEVENT& event) override;
};

// A file handle as the core's sink: each write taken whole, or its errno.
class FILESINK : public BYTESINK {
public:
    explicit FILESINK(HFILE file) : file_(file) {}
    int Write(const void* data, size_t count) override;

private:
    HFILE file_;
};
