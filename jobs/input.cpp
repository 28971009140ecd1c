/*
 * Turns an input file into the lines and sections a decode works on, and passes what happens on
 * the way to the host. Data is pulled through a chain: the scanner draws on the line reader, which
 * draws on a source that lends the read-ahead's buffers and counts them as progress. Messages,
 * yields and stops go the other way, through the listener. One stream object owns the whole chain,
 * so references to its parts end with CloseInputStream.
 */
#include "jobs/input.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "log/messages.h"
#include "jobs/output.h"
#include "jobs/progress.h"
#include "platform/winapi.h"

namespace {

// The buffers the file's read-ahead lends, each counted as progress.
class FILESOURCE : public BYTESOURCE {
public:
    FILESOURCE(HFILE file, PROGRESS& progress) : file_(file), progress_(progress) {}
    long Lend(const char** data, int* error) override
    {
        const void* lent;
        const UINT got = _lreadahead(file_, &lent);
        // The count is unsigned, so the failure value must be caught before the cast below: where
        // long has 64 bits, it would pass as a length of 4294967295.
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            *error = errno;
            return -1;
        }
        *data = static_cast<const char*>(lent);
        if (got)
            progress_.Add(got);
        return static_cast<long>(got);
    }

private:
    HFILE file_;
    PROGRESS& progress_;
};

}  // namespace

struct INPUTSTREAM {
    // Members are built in the order they are declared, and the later ones keep references to the
    // earlier: source to progress, reader to source, scanner to reader and listener. Keep that
    // order, and do not copy or move the object.
    INPUTSTREAM(HFILE opened, const struct stat& info, HOST& host, const char* path)
        : file(opened), identity(info), progress(host), source(opened, progress),
          reader(source), listener(host, path), scanner(reader, listener)
    {
    }
    HFILE file;
    struct stat identity;
    PROGRESS progress;
    FILESOURCE source;
    LINEREADER reader;
    JOBLISTENER listener;
    SECTIONSCANNER scanner;
    std::shared_ptr<HELDFOLDER> outputs = std::make_shared<HELDFOLDER>();
};

bool JOBLISTENER::Yield()
{
    return host_.Yield();
}

bool JOBLISTENER::StopRequested()
{
    return host_.StopRequested();
}

void JOBLISTENER::Report(const CODEEVENT& event)
{
    // A failed write is about the output file, which the core never names.
    if (event.message == CodeMessage::InputEndedUnexpectedly && deferRanOut_) {
        // Neither logged nor reported, only remembered until TakeRanOut fetches and clears it.
        ranOut_ = true;
        return;
    }
    CODEEVENT named = event;
    if (event.message == CodeMessage::WriteError)
        named.name = output_;
    const std::string text = CodeMessageText(named);
    // Logged before the switch, since the host expects a failure's report after its log line.
    host_.Log(text);
    switch (event.message) {
    // A count is no failure, so the log line is all it gets.
    case CodeMessage::LineCount:
        return;
    case CodeMessage::WriteError:
        host_.Report({FailureKind::WriteFailed, output_, event.error, {}});
        return;
    // The search starts at index 6, just past the six characters of "ERROR:", so "ERROR:  bad
    // line" is reported as "bad line". The text needs a non-space from there on, as substr throws
    // when none is found.
    default:
        // What follows "ERROR:".
        host_.Report({FailureKind::Damaged, input_, 0, text.substr(text.find_first_not_of(' ', 6))});
        return;
    }
}

JOBLISTENER& InputListener(INPUTSTREAM* input)
{
    return input->listener;
}

INPUTSTREAM* OpenInputStream(const char* path, HOST& host, const char* name)
{
    if (!name)
        name = path;
    const bool standard = std::strcmp(path, "-") == 0;
    HFILE file = standard ? GetStdHandle(STD_INPUT_HANDLE) : _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return nullptr;
    // Taken right after the open: the file the stream reads, even when the
    // name is given to another one later.
    struct stat info;
    if ((standard ? fstat(STDIN_FILENO, &info) : stat(path, &info)) != 0) {
        _lclose(file);
        return nullptr;
    }
    INPUTSTREAM* input = new INPUTSTREAM(file, info, host, name);
    // Only a regular file has a size that tells how much there is to read; a pipe or a terminal
    // gets -1.
    input->progress.Start(name, S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);
    return input;
}

void CloseInputStream(INPUTSTREAM* input)
{
    // Ended while the stream still exists, because progress is one of its members. The input must
    // not be null.
    input->progress.End();
    _lclose(input->file);
    delete input;
}

SECTIONSCANNER& InputScanner(INPUTSTREAM* input)
{
    return input->scanner;
}

int InputStreamError(INPUTSTREAM* input)
{
    return input->reader.Error();
}

bool IsInputStreamFile(INPUTSTREAM* input, const char* path)
{
    return input && IsSameFile(input->identity, path);
}

const struct stat& InputStreamIdentity(INPUTSTREAM* input)
{
    return input->identity;
}

// Hands out the pointer itself, so a caller can put another input's folder in its place. A copy
// keeps the folder open after the stream is closed.
std::shared_ptr<HELDFOLDER>& InputOutputFolder(INPUTSTREAM* input)
{
    return input->outputs;
}
