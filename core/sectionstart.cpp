// Lines that may start a section, watched for in passing.
#include "core/sectionstart.h"

#include <cstring>

#include "core/base64.h"
#include "core/scanner.h"

namespace {

// A line's start of this length is judged without the rest: every form
// shows by then, as a run of blanks is kept as one.
constexpr size_t StartLimit = 64;

bool IsBlankByte(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

bool MayStartSection(const char* line)
{
    return HasBeginForm(line) || IsBase64BeginLine(line) || StartsWith(line, "=ybegin ");
}

void SECTIONSTARTS::Add(const char* data, size_t count)
{
    const char* end = data + count;
    while (!found_ && data < end) {
        if (judged_) {
            const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(end - data)));
            if (!lineEnd)
                return;
            data = lineEnd + 1;
            judged_ = false;
            continue;
        }
        const char c = *data++;
        // Most lines show at their first byte that they start nothing.
        if (start_.empty() && c != 'b' && c != '=') {
            judged_ = c != '\n';
            continue;
        }
        // Every form takes a run of blanks as it takes one.
        if (!IsBlankByte(c) || !IsBlankByte(start_.back()))
            start_ += c;
        if (c == '\n' || start_.size() == StartLimit) {
            found_ = MayStartSection(start_.c_str());
            start_.clear();
            judged_ = c != '\n';
        }
    }
}

void SECTIONSTARTS::Finish()
{
    if (!found_ && !start_.empty())
        found_ = MayStartSection(start_.c_str());
    start_.clear();
    judged_ = false;
}
