// The section scanner and the input stream under it.
#include "uucode/scanner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

#include "app/appstate.h"
#include "log/log.h"
#include "log/progress.h"
#include "log/stop.h"
#include "platform/winapi.h"
#include "uucode/format.h"

// The bytes come in the buffers the file's read-ahead lends, so they are
// copied only into the caller's line, or not at all for a line decoded in
// place. A line that runs on past a lent buffer is read in two pieces.
// A line the scanner has read but not yet judged or handed over, with the
// number of the input line it is (or begins) and, for a begin line read
// whole, that nothing of it is left to read.
struct SCANLINE {
    std::string text;
    unsigned long number = 0;
    bool whole = false;
    bool cut = false;  // whole, but longer than BeginLineLimit
};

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
    // Input line numbers: the piece being read starts line `lines` when the
    // last piece ended its line.
    unsigned long lines = 0;
    bool lineEnded = true;
    // Lines read to confirm a begin line, judged before anything more is read.
    std::deque<SCANLINE> ahead;
    // Lines already judged to be handed over, in order, before anything else.
    std::deque<std::string> replay;
    // A confirmed begin line cut the body: the body hears of it once the
    // replayed lines have been handed over.
    bool cutPending = false;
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

namespace {

// ReadInputLine's rule, giving the number of bytes read (NULs included).
size_t ReadPiece(char* buffer, int size, INPUTSTREAM* input)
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
    if (input->lineEnded)
        ++input->lines;
    input->lineEnded = buffer[got - 1] == '\n';
    return got;
}

}  // namespace

int ReadInputLine(char* buffer, int size, INPUTSTREAM* input)
{
    return ReadPiece(buffer, size, input) != 0;
}

std::string BeginLineText;
bool BeginLineCut = false;
int ScannerState = 0;
char SavedLineA[ScanLineSize];
char SavedLineB[ScanLineSize];
std::string ScanSectionName;
bool ScanSkippedData = false;

namespace {

// The input line numbers of the held lines, for the report of a skipped one.
unsigned long HeldNumberA = 0;
unsigned long HeldNumberB = 0;

// How many blank lines after a begin line its confirmation looks past.
constexpr size_t ConfirmBlankLines = 1000;

bool InAlphabet(unsigned char c)
{
    return c >= 0x20 && c <= 0x60;
}

bool IsBlankChar(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// A line's length without its line end (LF, or CR LF).
size_t ContentLength(const char* line)
{
    size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n')
        --n;
    if (n && line[n - 1] == '\r')
        --n;
    return n;
}

bool IsBlankLine(const char* line)
{
    const size_t n = ContentLength(line);
    for (size_t i = 0; i < n; ++i)
        if (!IsBlankChar(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

// The characters of the groups a line's length character asks for.
size_t GroupChars(const char* line)
{
    return static_cast<size_t>(4 * ((DecodeChar(static_cast<unsigned char>(line[0])) + 2) / 3));
}

// A data line holding every character of its groups, and not the
// zero-length line: one that carries data whatever follows it.
bool IsCompleteDataLine(const char* line)
{
    return IsDataLine(line) && !IsZeroLengthLine(line) && ContentLength(line) >= 1 + GroupChars(line);
}

// A header, "Name:" at the start of the line.
bool IsHeaderLine(const char* line)
{
    size_t i = 0;
    while (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')
        ++i;
    return i > 0 && line[i] == ':';
}

// A skipped line that looks like a damaged data line: "M" and the length of
// a full line (with or without its checksum character), yet no data line.
bool MayHaveBeenData(const char* line)
{
    const size_t n = ContentLength(line);
    return line[0] == 'M' && (n == 61 || n == 62) && !IsDataLine(line) && !IsHeaderLine(line);
}

// A line given up as text between parts; one that may have been data is
// named, and the section counts as missing data.
void Skip(const char* line, unsigned long number)
{
    if (!MayHaveBeenData(line))
        return;
    ScanSkippedData = true;
    LogLine("ERROR: %s may be missing data: line %lu between parts was skipped", ScanSectionName.c_str(),
            number);
}

// A held line, once the body goes on or is cut: a complete data line is one
// of the body's lines and is handed over; anything else was text.
void KeepOrSkip(INPUTSTREAM* input, const char* held, unsigned long number)
{
    if (IsCompleteDataLine(held))
        input->replay.emplace_back(held);
    else
        Skip(held, number);
}

// The next line in the order the input holds it, read ahead ones first.
bool TakeLine(INPUTSTREAM* input, SCANLINE* line)
{
    if (!input->ahead.empty()) {
        *line = std::move(input->ahead.front());
        input->ahead.pop_front();
        return true;
    }
    char piece[ScanLineSize];
    const size_t got = ReadPiece(piece, ScanLineSize, input);
    if (got == 0)
        return false;
    line->text.assign(piece, got);
    line->number = input->lines;
    line->whole = false;
    line->cut = false;
    return true;
}

// The line at position i after those taken, read ahead when needed; nullptr
// past the end of the input.
const SCANLINE* PeekLine(INPUTSTREAM* input, size_t i)
{
    while (input->ahead.size() <= i) {
        char piece[ScanLineSize];
        const size_t got = ReadPiece(piece, ScanLineSize, input);
        if (got == 0)
            return nullptr;
        input->ahead.push_back({std::string(piece, got), input->lines, false, false});
    }
    return &input->ahead[i];
}

// A line that starts like a begin line, read to its end whatever its length,
// so that no piece of it is taken for a line of its own; each further piece
// yields once to the window. Up to BeginLineLimit bytes are kept, *cut says
// when there were more. As before, each piece counts up to a NUL in it.
std::string ReadWholeLine(INPUTSTREAM* input, SCANLINE* line, bool* cut)
{
    std::string text = line->text.c_str();
    *cut = line->cut;
    if (line->whole)
        return text;
    bool ended = std::memchr(line->text.data(), '\n', line->text.size()) != nullptr;
    char piece[4096];
    while (!ended) {
        YieldToWindow(MainWindow);
        std::string more;
        if (!input->ahead.empty()) {
            more = std::move(input->ahead.front().text);
            input->ahead.pop_front();
        } else {
            // Cleared first: a NUL in the line must not hide its line feed.
            std::memset(piece, 0, sizeof piece);
            const size_t got = ReadPiece(piece, sizeof piece, input);
            if (got == 0)
                break;
            more.assign(piece, got);
        }
        ended = std::memchr(more.data(), '\n', more.size()) != nullptr;
        if (*cut)
            continue;
        text += more.c_str();
        if (text.size() > BeginLineLimit) {
            text.resize(BeginLineLimit);
            *cut = true;
        }
    }
    line->whole = true;
    line->cut = *cut;
    line->text = text;
    return text;
}

// Whether the lines after a begin line make it one: the first that holds
// more than blanks is a zero-length line or "end", or a data line followed
// by a data line, a zero-length line (a blank line before "end" is one) or
// "end". The lines looked at stay to be taken in order.
bool BodyConfirms(INPUTSTREAM* input)
{
    size_t i = 0;
    const SCANLINE* first;
    while ((first = PeekLine(input, i)) && IsBlankLine(first->text.c_str()))
        if (++i > ConfirmBlankLines)
            return false;
    if (!first)
        return false;
    const char* x = first->text.c_str();
    if (StartsWith(x, "end") || IsZeroLengthLine(x))
        return true;
    if (!IsDataLine(x))
        return false;
    const SCANLINE* second = PeekLine(input, i + 1);
    if (!second)
        return false;
    const char* y = second->text.c_str();
    if (IsDataLine(y) || StartsWith(y, "end"))
        return true;
    if (!IsBlankLine(y))
        return false;
    const SCANLINE* third = PeekLine(input, i + 2);
    return third && StartsWith(third->text.c_str(), "end");
}

// Hands over the first line waiting to be replayed.
int HandReplayed(char* buffer, int size, INPUTSTREAM* input)
{
    CopyLine(buffer, input->replay.front().c_str(), size);
    input->replay.pop_front();
    return ScanLine;
}

// A full data line after held lines: the body goes on with the held lines
// that are data and then this line, which is judged again in a body.
void Resume(INPUTSTREAM* input, SCANLINE* line)
{
    KeepOrSkip(input, SavedLineA, HeldNumberA);
    if (ScannerState == 3)
        KeepOrSkip(input, SavedLineB, HeldNumberB);
    input->ahead.push_front(std::move(*line));
    ScannerState = 1;
}

// A confirmed begin line inside a body: the held lines that are data end the
// body, the body hears that it was cut, and the begin line comes next.
void Cut(INPUTSTREAM* input, SCANLINE* begin)
{
    if (ScannerState == 2 || ScannerState == 3)
        KeepOrSkip(input, SavedLineA, HeldNumberA);
    if (ScannerState == 3)
        KeepOrSkip(input, SavedLineB, HeldNumberB);
    input->ahead.push_front(std::move(*begin));
    input->cutPending = true;
    ScannerState = 0;
}

// Whether the data line just taken ends the data: the zero-length line
// itself before "end", or a line before the zero-length line and "end".
bool NextLinesEndTheData(INPUTSTREAM* input, const char* taken)
{
    size_t at = 0;
    if (!IsZeroLengthLine(taken)) {
        const SCANLINE* zero = PeekLine(input, at++);
        if (!zero || !IsZeroLengthLine(zero->text.c_str()))
            return false;
    }
    const SCANLINE* end = PeekLine(input, at);
    return end && StartsWith(end->text.c_str(), "end");
}

}  // namespace

bool IsDataLine(const char* line)
{
    const size_t n = ContentLength(line);
    if (n == 0 || !InAlphabet(static_cast<unsigned char>(line[0])))
        return false;
    const size_t groups = GroupChars(line);
    size_t i = 1;
    for (; i < n && i <= groups; ++i)
        if (!InAlphabet(static_cast<unsigned char>(line[i])))
            return false;
    int further = 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsBlankChar(c))
            continue;
        if (!InAlphabet(c) || ++further > 1)
            return false;
    }
    return true;
}

bool IsZeroLengthLine(const char* line)
{
    return IsDataLine(line) && DecodeChar(static_cast<unsigned char>(line[0])) == 0;
}

bool IsFullDataLine(const char* line)
{
    // A line of "M" and 59 characters with its line feed always resumed a
    // body: a full line whose last blank a mailer stripped.
    return line[0] == 'M' && IsDataLine(line) && (ContentLength(line) >= 61 || std::strlen(line) > 60);
}

bool HasBeginForm(const char* line)
{
    if (!StartsWith(line, "begin "))
        return false;
    const char* p = line + 5;
    while (IsBlankChar(static_cast<unsigned char>(*p)))
        ++p;
    return *p >= '0' && *p <= '7';
}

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
        return ScanNoLine;

    if (ScannerState == 5) {
        CopyLine(buffer, "end", size);
        ScannerState = 0;
        return ScanLine;
    }
    if (ScannerState == 4) {
        CopyLine(buffer, SavedLineB, size);
        ScannerState = 5;
        return ScanLine;
    }

    SCANLINE line;
    for (;;) {
        if (!input->replay.empty())
            return HandReplayed(buffer, size, input);
        if (input->cutPending) {
            input->cutPending = false;
            return ScanBodyCut;
        }
        if (!TakeLine(input, &line))
            return ScanNoLine;
        // As read, NULs and all, as far as the caller's buffer goes.
        const size_t length = std::min(line.text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, line.text.data(), length);
        buffer[length] = '\0';

        if (StartsWith(buffer, "begin ")) {
            bool cut;
            std::string whole = ReadWholeLine(input, &line, &cut);
            if (HasBeginForm(whole.c_str()) && BodyConfirms(input)) {
                if (ScannerState != 0) {
                    Cut(input, &line);
                    continue;
                }
                BeginLineText = std::move(whole);
                BeginLineCut = cut;
                ScannerState = 1;
                return ScanBeginLine;
            }
        }

        switch (ScannerState) {
        case 0:
            return ScanLine;
        case 1:
            if (buffer[0] == 'M')
                return ScanLine;
            if (buffer[0] == '`') {
                ScannerState = 0;
                return ScanLine;
            }
            // Perhaps the short last line, perhaps the start of the text
            // between two parts: hold it until the next lines tell.
            CopyLine(SavedLineA, buffer, ScanLineSize);
            HeldNumberA = line.number;
            ScannerState = 2;
            break;
        case 2:
            if (StartsWith(buffer, "end")) {
                CopyLine(buffer, SavedLineA, size);
                ScannerState = 5;
                return ScanLine;
            }
            if (IsFullDataLine(buffer)) {
                Resume(input, &line);
                break;
            }
            CopyLine(SavedLineB, buffer, ScanLineSize);
            HeldNumberB = line.number;
            ScannerState = 3;
            break;
        case 3:
            if (StartsWith(buffer, "end")) {
                CopyLine(buffer, SavedLineA, size);
                ScannerState = 4;
                return ScanLine;
            }
            if (IsFullDataLine(buffer)) {
                Resume(input, &line);
                break;
            }
            // The second held line directly followed by the zero-length line
            // is the short last line; the data ends with that line.
            if (IsZeroLengthLine(buffer) && IsDataLine(SavedLineB) && !IsZeroLengthLine(SavedLineB)) {
                KeepOrSkip(input, SavedLineA, HeldNumberA);
                input->replay.emplace_back(SavedLineB);
                input->replay.emplace_back(buffer);
                ScannerState = 0;
                break;
            }
            // The held lines are given up; this line is judged as the text
            // between parts is.
            Skip(SavedLineA, HeldNumberA);
            Skip(SavedLineB, HeldNumberB);
            input->ahead.push_front(std::move(line));
            ScannerState = 6;
            break;
        default:
            // Between parts a full data line resumes the body, and so does
            // the end of the data: a short line that the zero-length line and
            // "end" follow, or the zero-length line and "end".
            if (IsFullDataLine(buffer) || (IsDataLine(buffer) && NextLinesEndTheData(input, buffer))) {
                ScannerState = 1;
                return ScanLine;
            }
            Skip(buffer, line.number);
            break;
        }
    }
}

const char* NextDataLineInPlace(INPUTSTREAM* input, int* length)
{
    if (ScannerState != 1 || input->failed || input->pos == input->end || !input->ahead.empty()
        || !input->replay.empty() || input->cutPending)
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
    if (input->lineEnded)
        ++input->lines;
    input->lineEnded = line[take - 1] == '\n';
    *length = static_cast<int>(take);
    return line;
}
