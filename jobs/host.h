// What a job needs from the front end it runs in: the log, the failures as
// values, the questions a person answers, the window kept alive and the
// user's stop. The window program answers with pickers and message boxes;
// the console (and the window program without a display) answers as a
// person who keeps every existing file would, and writes each failure on
// standard error.
#pragma once
#include <string>

#include "core/failure.h"

// A save picker as a job keeps it through the questions about one output:
// what an earlier picker left in its file field is what the next shows.
struct SAVECHOICE {
    std::string folder;     // where the picker opens; empty: the current folder
    std::string fileField;  // the name it shows; the chosen path after a yes
    std::string extension;  // its default extension, the dot included
};

enum class Question {
    OutputExists,        // a decoded file's name is taken: save elsewhere (or replace)?
    CreateFailed,        // a decoded file cannot be created: retry?
    SaveElsewhere,       // after a retry: where to?
    NameTakenMeanwhile,  // the name was taken while the job ran: save elsewhere?
    EncodedExists,       // an encoded text's name is taken: save elsewhere (or replace)?
    RunProgram,          // a decoded file is a program: run it?
    MissingInput,        // the input is not there: open another?
};

struct QUESTION {
    Question kind;
    // The file asked about.
    std::string path;
    // For the questions that choose a file; the chosen path lands in its
    // file field (for MissingInput too).
    SAVECHOICE* choice = nullptr;
};

// What became of one output file of a job.
enum class FileResult { Complete, Partial, BadChecksums, PassedOver, Failed };

struct FILERESULT {
    // The name its header gives (an encode: the begin line's).
    std::string name;
    // Where it is now, absolute; empty when nothing was kept under a name.
    std::string path;
    FileResult result = FileResult::Failed;
    // The bytes written (or, where nothing is kept, decoded).
    long long bytes = 0;
    // The input it came from, as the job names it.
    std::string input;
};

class HOST {
public:
    virtual ~HOST() = default;
    virtual void Log(const std::string& line) = 0;
    // Said after the log line that reports it.
    virtual void Report(const FAILURE& failure) = 0;
    // True for yes: save there (or replace), retry, run, open.
    virtual bool Ask(const QUESTION& question) = 0;
    // At least once per line of work; true when the user asked to stop
    // meanwhile.
    virtual bool Yield() = 0;
    // Shows what the log holds now.
    virtual void Refresh() = 0;
    // A file the job has written has its name now (an absolute path).
    virtual void Written(const std::string& path) = 0;
    // Once per output file, after its log lines and reports: the failures
    // reported since the one before say why it is not complete.
    virtual void Finished(const FILERESULT&) {}
    // How far the job has read its input (total -1 when its size is not
    // known): at the start, after every buffer, and at the end with no name.
    virtual void Progress(const char* name, long long done, long long total) = 0;
    virtual bool StopRequested() = 0;
};

// A log line from a format and its values, as LogLine takes them.
void Say(HOST& host, const char* format, ...) __attribute__((format(printf, 2, 3)));
