#include "jobs/host.h"

#include <cstdarg>

#include "log/messages.h"

void Say(HOST& host, const char* format, ...)
{
    // The line in the user's language: the format's twin takes the same values.
    va_list args;
    va_start(args, format);
    const std::string line = WordsOf(format, args);
    va_end(args);
    host.Log(line);
}
