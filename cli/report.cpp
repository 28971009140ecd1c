// The log on standard output, and the watch for lines that mean a decode did
// not do all it was asked to.
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "log/log.h"

namespace {

bool FailureSeen = false;

// Lines that begin so report an input or a section that was not decoded
// (a long path may cut a line short, so only its start is compared).
const char* const FailureStarts[] = {
    "Decode cancelled.",  "Could not open file for read.", "File exists: ",
    "Cannot open file ",  "File could not be opened: ",   "Size Error:",
};

void PrintLine(const char* line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    if (strstr(line, "ERROR"))
        FailureSeen = true;
    for (const char* start : FailureStarts)
        if (strncmp(line, start, strlen(start)) == 0)
            FailureSeen = true;
}

}  // namespace

void StartConsoleLog()
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    SetLogObserver(PrintLine);
}

bool ConsoleSawFailure()
{
    return FailureSeen;
}
