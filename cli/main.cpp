// zoltwork-cli: encodes and decodes files from the command line with the
// modules of the window program, printing the message log as it grows.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"
#include "jobs/ahead.h"
#include "console/console.h"
#include "jobs/inputfile.h"
#include "jobs/inputset.h"
#include "jobs/naming.h"
#include "jobs/paths.h"
#include "jobs/section.h"
#include "log/log.h"
#include "log/messages.h"
#include "jobs/stop.h"
#include "settings/settings.h"
#include "jobs/encode.h"

namespace {

// The folder as the Output Directory command stores it: with a trailing '/'.
std::string AsOutDir(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

// A confirmed save picker moves the current directory to the folder it
// showed, so a decode works on paths that do not depend on it.
std::string Absolute(const std::string& path, const std::string& base)
{
    if (path.empty() || path[0] == '/')
        return path;
    return base + "/" + path;
}

// An empty folder is the default, which the console does not log.
void ReportOutDir()
{
    if (!Settings.OutDir.empty())
        LogLine("Output directory set to %s", Settings.OutDir.c_str());
}

// The -d folder with its missing parents, as extraction tools create it:
// mode 0755 less the umask. False (reported) when it cannot be made.
bool MakeOutputFolder(const std::string& folder, HOST& host)
{
    for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        struct stat info;
        if (!part.empty() && stat(part.c_str(), &info) != 0
            && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            const int err = errno;
            SetReportInput(part, part);
            LogLine("ERROR: could not create the folder %s: %s", part.c_str(), strerror(err));
            host.Report({FailureKind::CreateFailed, part, err, {}});
            return false;
        }
        if (at == std::string::npos)
            return true;
    }
}

// A missing or unreadable input is named with the system's reason before
// any job starts on it; *opened, when asked for, keeps the input open for
// the job (HFILE_ERROR for standard input), so that it is opened once.
bool CanRead(const std::string& path, HOST& host, HFILE* opened = nullptr)
{
    if (path == "-")
        return true;
    const HFILE file = _lopen(path.c_str(), OF_READ);
    int error = file == HFILE_ERROR ? errno : 0;
    if (file != HFILE_ERROR) {
        struct stat info;
        if (GetFileStatus(file, &info) && S_ISDIR(info.st_mode))
            error = EISDIR;
        if (error || !opened)
            _lclose(file);
        else
            *opened = file;
    }
    if (!error)
        return true;
    LogLine(" ");
    LogLine("ERROR: could not read %s: %s", path.c_str(), strerror(error));
    host.Report({FailureKind::UnreadableInput, path, error, {}});
    return false;
}

// Encoded as the window program encodes a file it is given; --name gives
// the begin line's name (and the output's). An existing output kept counts
// as a failure. The console host opens no picker, so the current directory
// stays the one the run started in, to which the input's name is relative.
bool EncodeOne(const SETTINGS& settings, const std::string& path, const CLIOPTIONS& options, HOST& host)
{
    const std::string named = options.name ? *options.name : path;
    SetReportInput(path, path);
    HFILE input = HFILE_ERROR;
    if (!CanRead(path, host, &input))
        return false;
    std::string output(1, '-');
    if (!options.toStdout && !ChooseEncodedOutput(settings, named, host, &output)) {
        if (input != HFILE_ERROR)
            _lclose(input);
        return false;
    }
    return EncodeFile(settings, host, EncodedBeginName(named).c_str(), path.c_str(), output.c_str(), input)
           == EncodeResult::Written;
}

// One line of decode --list: "NAME: 3 of 5 parts, missing 2, 4, 12345 bytes".
std::string ListLine(const LISTEDFILE& file)
{
    std::string line = file.name + ": ";
    const std::string parts = file.found == 1 && !file.total ? " part" : " parts";
    line += std::to_string(file.found) + (file.total ? " of " + std::to_string(file.total) : std::string()) + parts;
    if (!file.missing.empty()) {
        line += ", missing ";
        for (size_t i = 0; i < file.missing.size(); ++i)
            line += (i ? ", " : "") + std::to_string(file.missing[i]);
    }
    if (file.size >= 0)
        line += ", " + std::to_string(file.size) + " bytes";
    return line + "\n";
}

// The inputs of one decode are one set, in the order given. With --list
// every section's bytes go to /dev/null in place of standard output, and
// the set's files are listed on standard output.
bool DecodeAll(SETTINGS settings, const CLIOPTIONS& options, const std::string& start, HOST& host)
{
    std::vector<SETINPUT> inputs;
    bool allRead = true;
    SetReportInput(options.files.front(), options.files.front());
    for (const std::string& file : options.files) {
        const std::string path = file == "-" ? file : Absolute(file, start);
        AddReportInput(file, path);
        if (CanRead(path, host))
            inputs.push_back({path, path});
        else
            allRead = false;
    }
    if (inputs.empty())
        return false;
    // Standard input has no folder: its files go into the current one.
    if (inputs.size() == 1 && inputs[0].name == "-" && settings.OutDir.empty())
        settings.OutDir = AsOutDir(start);
    if (!options.list)
        return DecodeInputSet(settings, inputs, host) == DecodeResult::Complete && allRead;
    std::vector<LISTEDFILE> listing;
    const int listOut = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (listOut < 0 || nowhere < 0 || dup2(nowhere, STDOUT_FILENO) < 0) {
        ReportFailure("standard output", strerror(errno));
        return false;
    }
    close(nowhere);
    DecodeToStandardOutput = 1;
    const DecodeResult result = DecodeInputSet(settings, inputs, host, &listing);
    DecodeToStandardOutput = 0;
    dup2(listOut, STDOUT_FILENO);
    close(listOut);
    std::string text;
    for (const LISTEDFILE& file : listing)
        text += ListLine(file);
    if (!WriteAllTo(STDOUT_FILENO, text)) {
        ReportFailure("standard output", strerror(errno));
        return false;
    }
    return result == DecodeResult::Complete && allRead;
}

int Run(const CLIOPTIONS& options)
{
    const bool dataOnStdout = options.toStdout;
    StartConsoleLog(dataOnStdout || options.json ? STDERR_FILENO : STDOUT_FILENO, options.quiet);
    if (options.progress && !options.quiet && isatty(STDERR_FILENO))
        StartProgressLine();
    JSONHOST jsonHost(options.overwrite);
    CONSOLEHOST plainHost(options.overwrite);
    CONSOLEHOST& host = options.json ? jsonHost : plainHost;
    if (options.useSettings)
        if (const std::optional<FAILURE> failure = LoadSettings(InputFolderLine::Silent))
            host.Report(*failure);
    for (const auto& [setting, value] : options.switches)
        *setting = value;
    if (options.format)
        Settings.Format = *options.format;
    if (options.parts) {
        Settings.Parts = *options.parts;
        Settings.PartLines = 0;
    }
    if (options.partLines) {
        Settings.PartLines = *options.partLines;
        Settings.Parts = 0;
    }
    // The settings file may name a format that has no parts.
    if (options.command == Command::Encode && CheckPartsFormat(options, Settings.Format) != ExitDone)
        return ExitUsage;
    // The window program's Launch Decoded File is not the console's default.
    Settings.LaunchDecoded = options.launch;
    if (options.outDir)
        Settings.OutDir = AsOutDir(*options.outDir);
    DecodeToStandardOutput = dataOnStdout;
    DecodeTestOnly = options.test;
    DecodeJobs = options.jobs;
    Settings.KeepMode = options.keepMode;
    if (options.test)
        LogLine("Testing only: no file is written.");

    const std::string start = CurrentDirectory();
    if (options.command == Command::Decode && options.list)
        StartConsoleLog(STDERR_FILENO, true);
    if (options.outFile)
        Settings.OutPath = Absolute(*options.outFile, start);
    if (options.command == Command::Decode)
        Settings.OutDir = Absolute(Settings.OutDir, start);
    // The folder given for this run replaces the one the settings reported.
    if (options.outDir)
        ReportOutDir();

    const bool folderMade =
        !options.outDir || Settings.OutDir.empty() || MakeOutputFolder(Settings.OutDir, host);
    // The folder made or found for this run, named from where the run
    // started: no encode looks up the current directory again.
    if (options.outDir && options.command == Command::Encode)
        Settings.OutDir = Absolute(Settings.OutDir, start);
    bool allDone = folderMade;
    if (folderMade && options.command == Command::Decode) {
        TakeReportedFailures();
        const bool done = DecodeAll(Settings, options, start, host);
        if (!done && TakeReportedFailures() == 0 && !StopRequested)
            ReportFailure(options.files.front(), "failed");
        allDone = done;
    }
    for (size_t i = 0; folderMade && options.command == Command::Encode && i < options.files.size() && !StopRequested;
         ++i) {
        const std::string& file = options.files[i];
        TakeReportedFailures();
        const bool done = EncodeOne(Settings, file, options, host);
        // Every failure is named on standard error; one that its job did not
        // report still gets its line.
        if (!done && TakeReportedFailures() == 0 && !StopRequested)
            ReportFailure(file, Words("failed"));
        allDone = done && allDone;
    }
    FlushConsoleLog();
    EraseProgressLine();
    if (StopRequested)
        return ExitInterrupted;
    return allDone ? ExitDone : ExitFailed;
}

bool ErrorsOnTerminal = false;

// After the first Ctrl+C a job that waits for input that never comes would
// never see the stop: it is given a moment, then the program ends, which
// leaves nothing of an unpublished file; the log it held back goes out first.
void OnAlarm(int)
{
    FlushLogFromSignal();
    if (ErrorsOnTerminal) {
        ssize_t ignored = write(STDERR_FILENO, "\r\x1b[K", 4);
        (void)ignored;
    }
    _exit(ExitInterrupted);
}

// The first Ctrl+C stops the job at its next line; a second one ends the
// program as a Ctrl+C always does.
void OnInterrupt(int)
{
    if (StopRequested) {
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
        return;
    }
    StopRequested = 1;
    alarm(2);
}

// A read that waits for its input ends at the user's stop.
BOOL StopEndsTheWait()
{
    return StopRequested != 0;
}

void CatchInterrupts()
{
    SetBlockingHook(StopEndsTheWait);
    ErrorsOnTerminal = isatty(STDERR_FILENO);
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
}

// --help and --version: a text that standard output did not take whole (a
// full disk, a closed pipe) is a failure like any other write.
int AfterPrinted()
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return ExitDone;
    ReportFailure(Words("standard output"), strerror(errno));
    return ExitFailed;
}

}  // namespace

// A standard stream closed by whoever started the program is held open on
// /dev/null, so that no file the program opens takes its number (and is
// then taken for that stream); the program treats the stream as closed.
void HoldClosedStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            continue;
        if (fd != STDERR_FILENO)
            SetStdHandle(fd == STDIN_FILENO ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE, HFILE_ERROR);
    }
}

int main(int argc, char** argv)
{
    HoldClosedStandardStreams();
    // A closed pipe shows as a failed write, never as a silent kill; so does
    // a file-size limit.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // The system's reasons (strerror) in the locale's language where the C
    // library has it, as the window program's Qt sets them; nothing else.
    setlocale(LC_MESSAGES, "");
    // Each file of a run takes and gives back the same buffers: kept by the
    // allocator, they cost no system call the next time.
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
    CLIOPTIONS options;
    int status = ParseArguments(argc, argv, &options);
    if (status != ExitDone)
        return status < 0 ? AfterPrinted() : status;
    CatchInterrupts();
    return Run(options);
}
