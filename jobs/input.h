// An input file opened for a decode: its bytes through the layer's
// read-ahead, its lines and the section scanner over them, and the job's
// listener, through which the core's work reaches the host.
#pragma once
#include <string>
#include <utility>

#include "core/scanner.h"
#include "jobs/folder.h"
#include "jobs/host.h"
#include "platform/winapi.h"

// What a job's core work reports to: the host's yield and stop, the core's
// messages logged in their words, and each that tells of a failure reported
// as one, about the input, or about the output for a failed write.
class JOBLISTENER : public CODELISTENER {
public:
    JOBLISTENER(HOST& host, std::string input) : host_(host), input_(std::move(input)) {}
    bool Yield() override;
    bool StopRequested() override;
    void Report(const CODEEVENT& event) override;
    // The output of the section being decoded.
    void SetOutput(const std::string& output) { output_ = output; }
    HOST& Host() { return host_; }
    // While set, a body that runs out with its input is not reported at once:
    // a later part may continue it. TakeRanOut says whether one did.
    void DeferRanOut(bool defer) { deferRanOut_ = defer; }
    bool TakeRanOut() { return std::exchange(ranOut_, false); }

private:
    HOST& host_;
    std::string input_;
    std::string output_;
    bool deferRanOut_ = false;
    bool ranOut_ = false;
};

struct INPUTSTREAM;

// nullptr when the file cannot be opened for reading. A path of "-" is
// standard input. The log and the progress call the input name (none: path).
INPUTSTREAM* OpenInputStream(const char* path, HOST& host, const char* name = nullptr);
void CloseInputStream(INPUTSTREAM* input);
// The scanner of the input, which starts outside a body.
SECTIONSCANNER& InputScanner(INPUTSTREAM* input);
// True when path names the file the stream reads (never for no stream).
bool IsInputStreamFile(INPUTSTREAM* input, const char* path);
// The identity of the file the stream reads, taken when it was opened.
const struct stat& InputStreamIdentity(INPUTSTREAM* input);
// The output folder of the input's sections, held while the input is read
// (the inputs of a set may share one).
std::shared_ptr<HELDFOLDER>& InputOutputFolder(INPUTSTREAM* input);
// The errno of the read error that ended the stream, 0 when none did.
int InputStreamError(INPUTSTREAM* input);

// The input's listener, shared by its scanner and the sections' bodies.
JOBLISTENER& InputListener(INPUTSTREAM* input);
