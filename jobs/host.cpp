#include "jobs/host.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/winapi.h"

void Say(HOST& host, const char* format, ...)
{
    // The line in the user's language: the format's twin takes the same values.
    const char* shown = LoadFormat(format);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, shown, args);
    va_end(args);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), shown, again);
    va_end(again);
    host.Log(text.data());
}
