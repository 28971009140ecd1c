// The console's host: the log printed by the console log, each failure on
// standard error, and the questions answered as a person who keeps every
// existing file would.
#include "console/console.h"

#include "jobs/paths.h"
#include "log/log.h"
#include "jobs/stop.h"

void CONSOLEHOST::Log(const std::string& line)
{
    LogLine("%s", line.c_str());
}

void CONSOLEHOST::Report(const FAILURE& failure)
{
    ReportFailure(failure);
}

// An existing output is kept unless overwriting, which chooses the file the
// question was about; a name taken while the job ran belongs to someone
// else and is never replaced. A failed create is not retried, a decoded
// program is not run, a missing input is not looked for.
bool CONSOLEHOST::Ask(const QUESTION& question)
{
    switch (question.kind) {
    case Question::OutputExists:
    case Question::EncodedExists: {
        if (!overwrite_)
            return false;
        SAVECHOICE& choice = *question.choice;
        const std::string path = choice.folder.empty() ? choice.fileField : choice.folder + "/" + choice.fileField;
        // A relative answer would be taken inside the picker's own start folder.
        choice.fileField = AbsolutePath(path);
        return true;
    }
    case Question::SaveElsewhere:
    case Question::NameTakenMeanwhile:
    case Question::CreateFailed:
    case Question::RunProgram:
    case Question::MissingInput:
        return false;
    }
    return false;
}

bool CONSOLEHOST::Yield()
{
    return ::StopRequested != 0;
}

void CONSOLEHOST::Refresh() {}

void CONSOLEHOST::Progress(const char* name, long long done, long long total)
{
    ShowProgressLine(name, done, total);
}

bool CONSOLEHOST::StopRequested()
{
    return ::StopRequested != 0;
}
