// The log on a standard stream, and the failures on standard error.
//
// Whether a job succeeded comes from its result; the log's lines only say
// which file a failure was about and why, for the one line of it that
// standard error gets. Every line that reports a failure starts with fixed
// text (never with a name from the input), so a begin name holding "ERROR"
// is never taken for one.
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "log/log.h"
#include "log/outputerror.h"

namespace {

struct LOGSTREAM {
    int fd = -1;  // -1: quiet
    bool terminal = false;
    bool lost = false;  // a write failed: the rest of the log is dropped
    std::string pending;
};

LOGSTREAM Log;
bool ErrorsTerminal = false;
std::string ReportInput;        // as the user named it
std::string ReportInputLogged; // as the log names it
std::string ReportOutput;
std::string ReportFolder;      // where a decode's files go
int ReportedFailures = 0;
const char* ReportProgram = "zoltwork-cli";
// The console's options are named only in the console's own reports.
bool ReportOptionHints = true;

// Where a failure line names its file.
enum class FileOf { Input, Output, InLine };

struct FAILURELINE {
    const char* start;
    const char* end;  // InLine: the text after the file's name
    FileOf file;
    const char* reason;  // nullptr: the line after "ERROR:" is the reason
    const char* hint = nullptr;  // the console option that would have done it
    bool createReason = false;   // the system's reason why the create failed, when known
};

// The lines that report a failure. "File could not be opened" only follows
// "Cannot open file for write", which was the report.
const FAILURELINE FailureLines[] = {
    {"File exists: ", ". User chose to bypass.", FileOf::InLine, "file exists, passed over",
     "--overwrite replaces it"},
    {"Cannot open file for write: ", ".", FileOf::InLine, "cannot create the file", nullptr, true},
    {"Could not open file for read.", "", FileOf::Input, "cannot open for reading"},
    {"Open for binary read failed. Infile: ", "", FileOf::InLine, "cannot open for reading"},
    {"Open for write failed. Outfile: ", "", FileOf::InLine, "cannot create the file", nullptr, true},
    {"No encoded file found in ", "", FileOf::Input, "no encoded file found"},
    // Only an input that is not there is cancelled where nobody is asked.
    {"Decode cancelled.", "", FileOf::Input, "no such file"},
    // The decoder names the file by its begin name here.
    {"ERROR: error writing to ", "", FileOf::Output, nullptr},
    {"Size Error:", "", FileOf::Input, nullptr},
    {"ERROR", "", FileOf::Input, nullptr},
};

bool StartsWith(const std::string& text, const char* start)
{
    return text.compare(0, std::strlen(start), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void FlushLog()
{
    if (Log.pending.empty())
        return;
    if (Log.terminal)
        EraseProgressLine();
    if (!WriteAllTo(Log.fd, Log.pending))
        Log.lost = true;
    Log.pending.clear();
}

// The reason of an ERROR line: what follows "ERROR:" (or "Size Error:"),
// and of a line that names the file, what follows its name and ": ", the
// system's reason text.
std::string ReasonOf(const std::string& line, const std::string& logged)
{
    std::string reason = line.substr(line.find(':') + 1);
    reason.erase(0, reason.find_first_not_of(' '));
    if (!logged.empty()) {
        const size_t at = reason.rfind(logged + ": ");
        if (at != std::string::npos)
            return reason.substr(at + logged.size() + 2);
    }
    return reason.empty() ? line : reason;
}

// A decode names its output file in "Creating NAME as PATH"; the path is in
// the folder the console chose, which the name (as written) cannot hide.
void NoteOutput(const std::string& line)
{
    if (ReportFolder.empty() || !StartsWith(line, "Creating "))
        return;
    const size_t at = line.rfind(" as " + ReportFolder);
    if (at != std::string::npos)
        ReportOutput = line.substr(at + 4);
}

// A failure line as "FILE: reason"; false for any other line.
bool ClassifyFailure(const std::string& line, std::string* file, std::string* reason)
{
    for (const FAILURELINE& failure : FailureLines) {
        if (!StartsWith(line, failure.start))
            continue;
        if (failure.file == FileOf::InLine) {
            if (!EndsWith(line, failure.end))
                return false;
            const size_t from = std::strlen(failure.start);
            *file = line.substr(from, line.size() - from - std::strlen(failure.end));
            if (*file == ReportInputLogged)
                *file = ReportInput;
            *reason = failure.createReason && OutputCreateError ? strerror(OutputCreateError) : failure.reason;
            if (failure.hint && ReportOptionHints)
                *reason += std::string(" (") + failure.hint + ")";
            return true;
        }
        // A line that names the output is about the output.
        std::string logged = ReportInputLogged;
        *file = ReportInput;
        if (!ReportOutput.empty() && line.find(ReportOutput) != std::string::npos)
            *file = logged = ReportOutput;
        *reason = failure.reason ? failure.reason : ReasonOf(line, logged);
        if (failure.file == FileOf::Output && !ReportOutput.empty()) {
            *file = ReportOutput;
            // What follows the begin name: the system's reason.
            const size_t at = reason->rfind(": ");
            if (at != std::string::npos)
                *reason = reason->substr(at + 2);
        }
        return true;
    }
    return false;
}

void ConsoleLogLine(const char* text)
{
    const std::string line = text;
    NoteOutput(line);
    if (Log.fd >= 0 && !Log.lost) {
        Log.pending += Log.terminal ? EscapeForTerminal(line) : line;
        Log.pending += '\n';
        // A terminal and standard error see each line as it comes; a file or
        // pipe on standard output gets large writes.
        if (Log.terminal || Log.fd == STDERR_FILENO || Log.pending.size() >= 64 * 1024)
            FlushLog();
    }
    // After the log's line, which the report then follows on a shared screen.
    std::string file, reason;
    if (ClassifyFailure(line, &file, &reason))
        ReportFailure(file, reason);
}

// One UTF-8 sequence at text[at], its length; 0 when the bytes are none.
size_t Utf8Length(const std::string& text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
            return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    // Overlong forms, surrogates and code points beyond U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)
        || (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

}  // namespace

std::string EscapeForTerminal(const std::string& text)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    auto escape = [&shown](unsigned char byte) {
        shown += "\\x";
        shown += Hex[byte >> 4];
        shown += Hex[byte & 0xF];
    };
    for (size_t at = 0; at < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escape(byte);
            else
                shown += static_cast<char>(byte);
            ++at;
            continue;
        }
        const size_t length = Utf8Length(text, at);
        // U+0080 to U+009F are the C1 controls, CSI among them.
        const bool control = length == 2 && byte == 0xC2
                             && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length == 0 || control) {
            const size_t count = length ? length : 1;
            for (size_t i = 0; i < count; ++i)
                escape(static_cast<unsigned char>(text[at + i]));
            at += count;
            continue;
        }
        shown.append(text, at, length);
        at += length;
    }
    return shown;
}

bool WriteAllTo(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void StartConsoleLog(int fd, bool quiet)
{
    Log.fd = quiet ? -1 : fd;
    Log.terminal = !quiet && isatty(fd);
    ErrorsTerminal = isatty(STDERR_FILENO);
    SetLogObserver(ConsoleLogLine);
}

void FlushConsoleLog()
{
    if (Log.fd >= 0 && !Log.lost)
        FlushLog();
}

void SetReportInput(const std::string& shown, const std::string& logged)
{
    ReportInput = shown;
    ReportInputLogged = logged;
    ReportOutput.clear();
}

void SetReportOutput(const std::string& output, const std::string& folder)
{
    ReportOutput = output;
    ReportFolder = folder;
}

// Only write() here: it runs in a signal handler, while the program's thread
// waits for input that does not come, so nothing appends to the log meanwhile.
void FlushLogFromSignal()
{
    if (Log.fd < 0 || Log.lost)
        return;
    const char* data = Log.pending.data();
    size_t left = Log.pending.size();
    while (left > 0) {
        const ssize_t done = write(Log.fd, data, left);
        if (done <= 0)
            return;
        data += done;
        left -= static_cast<size_t>(done);
    }
}

void ReportFailure(const std::string& file, const std::string& reason)
{
    ++ReportedFailures;
    // The log's own line on standard error is the report there.
    if (Log.fd == STDERR_FILENO && !Log.lost)
        return;
    FlushConsoleLog();
    // A failure outside any job (the settings) has no input to name.
    std::string line = std::string(ReportProgram) + ": " + (file.empty() ? "" : file + ": ") + reason;
    if (ErrorsTerminal) {
        EraseProgressLine();
        line = EscapeForTerminal(line);
    }
    WriteAllTo(STDERR_FILENO, line + "\n");
}

void SetReportProgram(const char* name)
{
    ReportProgram = name;
    ReportOptionHints = false;
}

int TakeReportedFailures()
{
    const int count = ReportedFailures;
    ReportedFailures = 0;
    return count;
}
