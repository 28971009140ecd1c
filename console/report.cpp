// The log on a standard stream, and the failures on standard error, each
// worded from the failure the job reported.
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "log/log.h"
#include "log/messages.h"

namespace {

struct LOGSTREAM {
    int fd = -1;  // -1: quiet
    bool terminal = false;
    bool lost = false;  // a write failed: the rest of the log is dropped
    std::string pending;
};

LOGSTREAM LogOut;
bool ErrorsTerminal = false;
std::string ReportInput;        // as the user named it
std::string ReportInputLogged; // as the log names it
// The other inputs of a set, by the names the log gives them.
std::map<std::string, std::string> SetInputs;
int ReportedFailures = 0;
const char* ReportProgram = "zoltwork-cli";
// The console's options are named only in the console's own reports.
bool ReportOptionHints = true;

void FlushLog()
{
    if (LogOut.pending.empty())
        return;
    if (LogOut.terminal)
        EraseProgressLine();
    if (!WriteAllTo(LogOut.fd, LogOut.pending))
        LogOut.lost = true;
    LogOut.pending.clear();
}

void ConsoleLogLine(const char* text)
{
    const std::string line = text;
    if (LogOut.fd >= 0 && !LogOut.lost) {
        LogOut.pending += LogOut.terminal ? EscapeForTerminal(line) : line;
        LogOut.pending += '\n';
        // A terminal and standard error see each line as it comes; a file or
        // pipe on standard output gets large writes.
        if (LogOut.terminal || LogOut.fd == STDERR_FILENO || LogOut.pending.size() >= 64 * 1024)
            FlushLog();
    }
}

}  // namespace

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
    LogOut.fd = quiet ? -1 : fd;
    LogOut.terminal = !quiet && isatty(fd);
    ErrorsTerminal = isatty(STDERR_FILENO);
    // Each line is printed as it comes and never shown again.
    Log.StoreLines = 0;
    SetLogObserver(ConsoleLogLine);
}

void FlushConsoleLog()
{
    if (LogOut.fd >= 0 && !LogOut.lost)
        FlushLog();
}

void SetReportInput(const std::string& shown, const std::string& logged)
{
    ReportInput = shown;
    ReportInputLogged = logged;
    SetInputs.clear();
}

std::string ShownReportInput(const std::string& logged)
{
    const auto inSet = SetInputs.find(logged);
    return inSet != SetInputs.end() ? inSet->second : logged == ReportInputLogged ? ReportInput : logged;
}

void AddReportInput(const std::string& shown, const std::string& logged)
{
    SetInputs[logged] = shown;
}

// The reason as the console words it: the system's words for an errno, else
// a few words for the kind, or the log's own.
std::string ConsoleReason(const FAILURE& failure)
{
    switch (failure.kind) {
    case FailureKind::MissingInput:
        return Words("no such file");
    case FailureKind::NoSection:
        return Words("no encoded file found");
    case FailureKind::PassedOver:
        return ReportOptionHints ? Words("file exists, passed over (--overwrite replaces it)") : Words("file exists, passed over");
    case FailureKind::UnreadableInput:
        return failure.error ? strerror(failure.error) : Words("cannot open for reading");
    case FailureKind::CreateFailed:
        return failure.error ? strerror(failure.error)
                             : failure.reason.empty() ? Words("cannot create the file") : failure.reason;
    case FailureKind::WriteFailed:
    case FailureKind::Damaged:
    case FailureKind::Other:
        break;
    }
    return failure.error ? strerror(failure.error) : failure.reason;
}

void ReportFailure(const FAILURE& failure)
{
    // An output of "-" is standard output, which is named so.
    const bool output = failure.kind == FailureKind::WriteFailed || failure.kind == FailureKind::CreateFailed;
    const auto inSet = SetInputs.find(failure.file);
    const std::string file = output && failure.file == "-"            ? Words("standard output")
                             : failure.file == ReportInputLogged ? ReportInput
                             : inSet != SetInputs.end()          ? inSet->second
                                                                 : failure.file;
    ReportFailure(file, ConsoleReason(failure));
}

// Only write() here: it runs in a signal handler, while the program's thread
// waits for input that does not come, so nothing appends to the log meanwhile.
void FlushLogFromSignal()
{
    if (LogOut.fd < 0 || LogOut.lost)
        return;
    const char* data = LogOut.pending.data();
    size_t left = LogOut.pending.size();
    while (left > 0) {
        const ssize_t done = write(LogOut.fd, data, left);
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
    if (LogOut.fd == STDERR_FILENO && !LogOut.lost)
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
