#include "jobs/input.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appstate.h"
#include "log/log.h"
#include "log/messages.h"
#include "log/progress.h"
#include "log/stop.h"
#include "platform/winapi.h"

namespace {

// The buffers the file's read-ahead lends, each counted as progress.
class FILESOURCE : public BYTESOURCE {
public:
    explicit FILESOURCE(HFILE file) : file_(file) {}
    long Lend(const char** data, int* error) override
    {
        const void* lent;
        const UINT got = _lreadahead(file_, &lent);
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            *error = errno;
            return -1;
        }
        *data = static_cast<const char*>(lent);
        if (got)
            AddProgress(got);
        return static_cast<long>(got);
    }

private:
    HFILE file_;
};

}  // namespace

struct INPUTSTREAM {
    INPUTSTREAM(HFILE opened, const struct stat& info)
        : file(opened), device(info.st_dev), inode(info.st_ino), source(opened), reader(source),
          scanner(reader, listener)
    {
    }
    HFILE file;
    dev_t device;
    ino_t inode;
    FILESOURCE source;
    LINEREADER reader;
    JOBLISTENER listener;
    SECTIONSCANNER scanner;
};

void JOBLISTENER::Yield()
{
    YieldToWindow(MainWindow);
}

bool JOBLISTENER::StopRequested()
{
    return ::StopRequested != 0;
}

void JOBLISTENER::Report(const CODEEVENT& event)
{
    LogLine("%s", CodeMessageText(event).c_str());
}

INPUTSTREAM* OpenInputStream(const char* path)
{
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
    INPUTSTREAM* input = new INPUTSTREAM(file, info);
    StartProgress(path, S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);
    return input;
}

void CloseInputStream(INPUTSTREAM* input)
{
    EndProgress();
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
    struct stat info;
    return stat(path, &info) == 0 && info.st_dev == input->device && info.st_ino == input->inode;
}

int FILESINK::Write(const void* data, size_t count)
{
    if (_lwrite(file_, data, static_cast<UINT>(count)) < static_cast<UINT>(count))
        return errno ? errno : EIO;
    return 0;
}
