/*
 * Builds finished message text: a format is swapped for what LoadFormat returns, then measured and
 * filled in by vsnprintf. Words packs its variadic values for WordsOf, which does both steps.
 * CodeMessageText picks one format per kind of event and goes through Words.
 */
#include "log/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/winapi.h"

std::string WordsOf(const char* format, va_list args)
{
    const char* shown = LoadFormat(format);
    va_list again;
    // Measuring uses up args, so the filling pass needs a copy taken beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, shown, args);
    // A negative length, meaning the format failed, counts as 0 and leaves room for the
    // terminator; a length of 5 gives 6 bytes.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), shown, again);
    va_end(again);
    return text.data();
}

std::string Words(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = WordsOf(format, args);
    va_end(args);
    return text;
}

std::string CodeMessageText(const CODEEVENT& event)
{
    const unsigned long first = event.first;
    const unsigned long last = event.last;
    switch (event.message) {
    case CodeMessage::BadChecksumLines:
        return Words("ERROR:Bad Checksum lines %lu-%lu", first, last);
    case CodeMessage::DisagreeingLines:
        return Words("ERROR: lines %lu-%lu of %s do not agree with their length characters", first, last,
                     event.name.c_str());
    case CodeMessage::InputEndedUnexpectedly:
        return Words("ERROR: Input ended unexpectedly!");
    case CodeMessage::LineCount:
        return Words("Line count: %lu", first);
    case CodeMessage::MayBeMissingData:
        return Words("ERROR: %s may be missing data: line %lu between parts was skipped", event.name.c_str(), first);
    case CodeMessage::WriteError:
        return Words("ERROR: error writing to %s: %s", event.name.c_str(), std::strerror(event.error));
    }
    // A message value without a case gives an empty string.
    return std::string();
}
