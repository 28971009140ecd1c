// The console host: the log on a standard stream, failures on standard error,
// the console's answers to the questions and the progress line. The console
// program runs every job in it, and so does the window program when it
// decodes a file without a display.
#pragma once
#include <string>

#include "jobs/host.h"

// Answers as a person who keeps existing files would; with overwrite, an
// existing output is replaced.
class CONSOLEHOST : public HOST {
public:
    explicit CONSOLEHOST(bool overwrite) : overwrite_(overwrite) {}
    void Log(const std::string& line) override;
    void Report(const FAILURE& failure) override;
    bool Ask(const QUESTION& question) override;
    bool Yield() override;
    void Refresh() override;
    // On a terminal, once the progress line is started.
    void Progress(const char* name, long long done, long long total) override;
    void Written(const std::string&) override {}
    bool StopRequested() override;

private:
    bool overwrite_;
};

// For decode --json: the console host that also writes what became of each
// output file as one JSON object on a line of its own to standard output.
class JSONHOST : public CONSOLEHOST {
public:
    using CONSOLEHOST::CONSOLEHOST;
    void Report(const FAILURE& failure) override;
    void Finished(const FILERESULT& file) override;

private:
    // The first failure reported since the last result: why the next one
    // is not complete.
    std::string reason_;
};

// A JSON string of any bytes: UTF-8 as it is, each byte that is no part of
// a UTF-8 sequence as the Latin-1 character of its value (\u00XX), control
// characters escaped.
std::string JsonString(const std::string& text);
// One result as the JSON object --json writes, without its line end.
std::string JsonResult(const std::string& input, const FILERESULT& file, const std::string& reason);

// The log goes to fd (standard output, or standard error while standard
// output carries data), or nowhere when quiet; failures always reach
// standard error, once. The log stores no line from then on.
void StartConsoleLog(int fd, bool quiet);
// Writes out what the log still holds.
void FlushConsoleLog();
// The input of the job about to run, as the user named it (for the reports)
// and as the job names it.
void SetReportInput(const std::string& shown, const std::string& logged);
// One more input of the job about to run (a set of inputs).
void AddReportInput(const std::string& shown, const std::string& logged);
// An input as the user named it, from the name the jobs give it.
std::string ShownReportInput(const std::string& logged);
// Writes "zoltwork-cli: FILE: reason" on standard error, unless the log is
// already there and has just said it.
void ReportFailure(const std::string& file, const std::string& reason);
// The failure in those words: the input as the user named it, the reason in
// the system's words where it has an errno.
void ReportFailure(const FAILURE& failure);
// Writes out what the log holds back, from a signal handler that is about to
// end the program.
void FlushLogFromSignal();
// The program that names itself in those lines: "zoltwork-cli" (whose option
// hints they carry) unless another is set here.
void SetReportProgram(const char* name);
// The reason of a failure as those lines word it.
std::string ConsoleReason(const FAILURE& failure);
// One UTF-8 sequence at text[at], its length; 0 when the bytes are none.
size_t Utf8Length(const std::string& text, size_t at);
// Failures reported since the last call.
int TakeReportedFailures();

// A terminal shows bytes, never commands: control characters (and C1 controls
// in UTF-8, and bytes that are no UTF-8) become \xHH.
std::string EscapeForTerminal(const std::string& text);
// What --version prints for program: its name and version, the copyright
// and the licence, from the version block.
std::string VersionText(const char* program);
// Writes all of text to fd; false when the stream is gone.
bool WriteAllTo(int fd, const std::string& text);

// The progress line on standard error, when that is a terminal: from now on
// a job's progress is drawn there.
void StartProgressLine();
void ShowProgressLine(const char* name, long long done, long long total);
// Erases the line if it is shown, before anything else is written there.
void EraseProgressLine();
