// Whether a text holds a line that may start a section: a line of the begin
// line's form, a begin-base64 line or a yEnc header (a table block comes
// right before a begin line, so that line tells of it too). Text that is
// only passed through, such as a mail's text part in base64, is watched as
// it goes by, and only a text with such a line need be read for sections.
#pragma once
#include <cstddef>
#include <string>

// Whether one line, given as read (with its line end, or its start only),
// may start a section.
bool MayStartSection(const char* line);

class SECTIONSTARTS {
public:
    // The next bytes of the text, in pieces of any size.
    void Add(const char* data, size_t count);
    // At the end of the text: a last line without its line end is judged.
    void Finish();
    bool Found() const { return found_; }

private:
    // The start of the line being read, as far as it tells anything.
    std::string start_;
    // The line's start has been judged: the rest of the line is passed by.
    bool judged_ = false;
    bool found_ = false;
};
