// Lines that may start a section, watched for in passing.
#include "core/sectionstart.h"

#include <algorithm>
#include <cstring>

#include "core/base64.h"
#include "core/scanner.h"

namespace {

// A line's start of this length is judged without the rest: every form
// shows by then, but for blanks that no encoder writes that many of.
constexpr size_t StartLimit = 64;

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
        // Most lines show at their first byte that they start nothing.
        if (start_.empty() && *data != 'b' && *data != '=') {
            judged_ = true;
            continue;
        }
        const char* stop = data + std::min(StartLimit - start_.size(), static_cast<size_t>(end - data));
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(stop - data)));
        const char* taken = lineEnd ? lineEnd + 1 : stop;
        start_.append(data, taken);
        data = taken;
        if (lineEnd || start_.size() == StartLimit) {
            found_ = MayStartSection(start_.c_str());
            start_.clear();
            judged_ = !lineEnd;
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
