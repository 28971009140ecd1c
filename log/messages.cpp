#include "log/messages.h"

#include <cstring>

std::string CodeMessageText(const CODEEVENT& event)
{
    const std::string first = std::to_string(event.first);
    const std::string last = std::to_string(event.last);
    switch (event.message) {
    case CodeMessage::BadChecksumLines:
        return "ERROR:Bad Checksum lines " + first + "-" + last;
    case CodeMessage::DisagreeingLines:
        return "ERROR: lines " + first + "-" + last + " of " + event.name +
               " do not agree with their length characters";
    case CodeMessage::InputEndedUnexpectedly:
        return "ERROR: Input ended unexpectedly!";
    case CodeMessage::LineCount:
        return "Line count: " + first;
    case CodeMessage::MayBeMissingData:
        return "ERROR: " + event.name + " may be missing data: line " + first + " between parts was skipped";
    case CodeMessage::WriteError:
        return "ERROR: error writing to " + event.name + ": " + std::strerror(event.error);
    }
    return std::string();
}
