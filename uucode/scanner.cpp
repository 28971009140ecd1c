// The section scanner and the input stream under it.
#include "uucode/scanner.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appstate.h"
#include "log/log.h"
#include "log/progress.h"
#include "log/stop.h"
#include "platform/winapi.h"

// The bytes come in the buffers the file's read-ahead lends, so they are
// copied only into the caller's line, or not at all for a line decoded in
// place. A line that runs on past a lent buffer is read in two pieces.
struct INPUTSTREAM {
    HFILE file = HFILE_ERROR;
    dev_t device = 0;
    ino_t inode = 0;
    const char* data = nullptr;
    size_t pos = 0;
    size_t end = 0;
    bool ended = false;
    bool failed = false;
    int error = 0;
};

namespace {

// Borrows the next buffer once this one has been used up; false at the end or
// on an error.
bool FillInput(INPUTSTREAM* input)
{
    if (input->ended || input->failed)
        return false;
    const void* data;
    UINT got = _lreadahead(input->file, &data);
    if (got == static_cast<UINT>(HFILE_ERROR)) {
        input->failed = true;
        input->error = errno ? errno : EIO;
        return false;
    }
    if (got == 0) {
        input->ended = true;
        return false;
    }
    input->data = static_cast<const char*>(data);
    input->pos = 0;
    input->end = got;
    AddProgress(got);
    return true;
}

// Copies a held or replayed line into a caller's buffer of size bytes.
void CopyLine(char* to, const char* from, int size)
{
    size_t length = strnlen(from, static_cast<size_t>(size - 1));
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// The rest of a begin line whose first piece is in buffer, into BeginLineText.
// The line is read to its end whatever its length, so that no piece of it is
// taken for a line of its own; each further piece yields once to the window.
void ReadBeginLine(const char* buffer, INPUTSTREAM* input)
{
    BeginLineText = buffer;
    BeginLineCut = false;
    bool ended = BeginLineText.back() == '\n';
    char piece[4096];
    while (!ended) {
        YieldToWindow(MainWindow);
        // Cleared first: a NUL in the line must not hide its line feed.
        std::memset(piece, 0, sizeof piece);
        if (!ReadInputLine(piece, sizeof piece, input))
            return;
        ended = std::memchr(piece, '\n', sizeof piece) != nullptr;
        if (BeginLineCut)
            continue;
        BeginLineText += piece;
        if (BeginLineText.size() > BeginLineLimit) {
            BeginLineText.resize(BeginLineLimit);
            BeginLineCut = true;
        }
    }
}

}  // namespace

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
    INPUTSTREAM* input = new INPUTSTREAM;
    input->file = file;
    input->device = info.st_dev;
    input->inode = info.st_ino;
    StartProgress(path, S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);
    return input;
}

void CloseInputStream(INPUTSTREAM* input)
{
    EndProgress();
    _lclose(input->file);
    delete input;
}

int InputStreamError(INPUTSTREAM* input)
{
    return input->error;
}

bool IsInputStreamFile(INPUTSTREAM* input, const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && info.st_dev == input->device && info.st_ino == input->inode;
}

int ReadInputLine(char* buffer, int size, INPUTSTREAM* input)
{
    if (input->failed || size < 2)
        return 0;
    size_t room = static_cast<size_t>(size - 1);
    size_t got = 0;
    while (got < room) {
        if (input->pos == input->end && !FillInput(input))
            break;
        size_t available = input->end - input->pos;
        if (available > room - got)
            available = room - got;
        const char* from = input->data + input->pos;
        const char* lineFeed = static_cast<const char*>(std::memchr(from, '\n', available));
        size_t take = lineFeed ? static_cast<size_t>(lineFeed - from) + 1 : available;
        std::memcpy(buffer + got, from, take);
        got += take;
        input->pos += take;
        if (lineFeed)
            break;
    }
    if (input->failed || got == 0)
        return 0;
    buffer[got] = '\0';
    return 1;
}

std::string BeginLineText;
bool BeginLineCut = false;
int ScannerState = 0;
char SavedLineA[ScanLineSize];
char SavedLineB[ScanLineSize];

int StartsWith(const char* line, const char* prefix)
{
    for (; *prefix; ++line, ++prefix)
        if (*line != *prefix)
            return 0;
    return 1;
}

int NextSectionLine(char* buffer, int size, INPUTSTREAM* input)
{
    YieldToWindow(MainWindow);
    if (StopRequested)
        return 0;

    if (ScannerState == 5) {
        CopyLine(buffer, "end", size);
        ScannerState = 0;
        return 1;
    }
    if (ScannerState == 4) {
        CopyLine(buffer, SavedLineB, size);
        ScannerState = 5;
        return 1;
    }

    while (ReadInputLine(buffer, size, input)) {
        switch (ScannerState) {
        case 0:
            if (StartsWith(buffer, "begin ")) {
                ScannerState = 1;
                ReadBeginLine(buffer, input);
            }
            return 1;
        case 1:
            if (buffer[0] == 'M')
                return 1;
            if (buffer[0] == '`') {
                ScannerState = 0;
                return 1;
            }
            // Perhaps the short last line, perhaps the start of the text
            // between two parts: hold it until the next lines tell.
            CopyLine(SavedLineA, buffer, ScanLineSize);
            ScannerState = 2;
            break;
        case 2:
            if (StartsWith(buffer, "end")) {
                CopyLine(buffer, SavedLineA, size);
                ScannerState = 5;
                return 1;
            }
            CopyLine(SavedLineB, buffer, ScanLineSize);
            ScannerState = 3;
            break;
        case 3:
            if (StartsWith(buffer, "end")) {
                CopyLine(buffer, SavedLineA, size);
                ScannerState = 4;
                return 1;
            }
            ScannerState = 6;
            break;
        default:
            // Between parts only a full data line resumes the body.
            if (buffer[0] == 'M' && std::strlen(buffer) > 60 && !StartsWith(buffer, "Message-ID:")) {
                ScannerState = 1;
                return 1;
            }
            break;
        }
    }
    return 0;
}

const char* NextDataLineInPlace(INPUTSTREAM* input, int* length)
{
    if (ScannerState != 1 || input->failed || input->pos == input->end)
        return nullptr;
    const char* line = input->data + input->pos;
    if (line[0] != 'M')
        return nullptr;
    // The piece ReadInputLine would take: up to the line feed, at most 79
    // characters; one that runs on past the buffer needs the next read.
    size_t available = input->end - input->pos;
    size_t room = ScanLineSize - 1;
    size_t look = available < room ? available : room;
    const char* lineFeed = static_cast<const char*>(std::memchr(line, '\n', look));
    size_t take;
    if (lineFeed)
        take = static_cast<size_t>(lineFeed - line) + 1;
    else if (available >= room)
        take = room;
    else
        return nullptr;
    YieldToWindow(MainWindow);
    if (StopRequested)
        return nullptr;
    input->pos += take;
    *length = static_cast<int>(take);
    return line;
}
