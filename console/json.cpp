// decode --json: one object per output file on standard output, while the
// log goes to standard error.
#include <cstdio>
#include <unistd.h>

#include "console/console.h"

std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    char escape[8];
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            // Names are bytes; one that is no UTF-8 still says which byte it was.
            if (const size_t length = Utf8Length(text, at)) {
                out.append(text, at, length);
                at += length;
                continue;
            }
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    return out + "\"";
}

namespace {

const char* ResultWord(FileResult result)
{
    switch (result) {
    case FileResult::Complete: return "complete";
    case FileResult::Partial: return "partial";
    case FileResult::BadChecksums: return "bad-checksums";
    case FileResult::PassedOver: return "passed-over";
    case FileResult::Failed: break;
    }
    return "failed";
}

}  // namespace

std::string JsonResult(const std::string& input, const FILERESULT& file, const std::string& reason)
{
    // A file kept under no name has no path: null, as a reason of a
    // complete file.
    return "{\"input\":" + JsonString(input) + ",\"name\":" + JsonString(file.name)
           + ",\"path\":" + (file.path.empty() ? std::string("null") : JsonString(file.path))
           + ",\"result\":\"" + ResultWord(file.result) + "\",\"bytes\":" + std::to_string(file.bytes)
           + ",\"reason\":" + (reason.empty() ? std::string("null") : JsonString(reason)) + "}";
}

void JSONHOST::Report(const FAILURE& failure)
{
    CONSOLEHOST::Report(failure);
    if (reason_.empty())
        reason_ = ConsoleReason(failure);
}

void JSONHOST::Finished(const FILERESULT& file)
{
    const std::string reason = file.result == FileResult::Complete ? std::string() : reason_;
    reason_.clear();
    // Standard output carries the results alone; a line it did not take is
    // named as any failed write.
    if (!WriteAllTo(STDOUT_FILENO, JsonResult(ShownReportInput(file.input), file, reason) + "\n"))
        ReportFailure("standard output", "write failed");
}
