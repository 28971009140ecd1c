// The section scanner.
#include "core/scanner.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/format.h"
#include "core/names.h"

namespace {

// Copies a held or replayed line into a caller's buffer of size bytes.
void CopyLine(char* to, const char* from, int size)
{
    size_t length = strnlen(from, static_cast<size_t>(size - 1));
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// How many blank lines after a begin line its confirmation looks past.
constexpr size_t ConfirmBlankLines = 1000;

bool IsBlankChar(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// A line's length without its line end (LF, or CR LF).
size_t ContentLength(const char* line)
{
    size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n')
        --n;
    if (n && line[n - 1] == '\r')
        --n;
    return n;
}

bool IsBlankLine(const char* line)
{
    const size_t n = ContentLength(line);
    for (size_t i = 0; i < n; ++i)
        if (!IsBlankChar(static_cast<unsigned char>(line[i])))
            return false;
    return true;
}

// The characters of the groups a line's length character asks for.
size_t GroupChars(const char* line, const ALPHABET& alphabet)
{
    return static_cast<size_t>(4 * ((alphabet.Value(static_cast<unsigned char>(line[0])) + 2) / 3));
}

// A line holding every character of its groups.
bool HoldsItsGroups(const char* line, const ALPHABET& alphabet)
{
    return ContentLength(line) >= 1 + GroupChars(line, alphabet);
}

// A data line holding every character of its groups, and not the
// zero-length line: one that carries data whatever follows it.
bool IsCompleteDataLine(const char* line, const ALPHABET& alphabet)
{
    return IsDataLine(line, alphabet) && !IsZeroLengthLine(line, alphabet) && HoldsItsGroups(line, alphabet);
}

// Where a body's data stands, a line that starts with "end" is its end line,
// unless it is a data line that holds its groups (which no uuencoded line
// starting so is).
bool IsEndLine(const char* line, const ALPHABET& alphabet)
{
    return StartsWith(line, "end") && !IsCompleteDataLine(line, alphabet);
}

// A header, "Name:" at the start of the line.
bool IsHeaderLine(const char* line)
{
    size_t i = 0;
    while (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')
        ++i;
    return i > 0 && line[i] == ':';
}

// A skipped line that looks like a damaged data line: the full line's length
// character ("M") and the length of a full line (with or without its
// checksum character), yet no data line.
bool MayHaveBeenData(const char* line, const ALPHABET& alphabet)
{
    const size_t n = ContentLength(line);
    return static_cast<unsigned char>(line[0]) == alphabet.full && (n == 61 || n == 62)
           && !IsDataLine(line, alphabet) && !IsHeaderLine(line);
}

// The lines of a table block: "table", then the 64 characters.
constexpr char TableWord[] = "table";
constexpr size_t TableRowChars = 32;

// Whether a piece of this length, line end and all, may be a line of a table
// block; every other piece is passed by with this one test.
inline bool MayBeTableLine(size_t length)
{
    return length == sizeof TableWord || length == sizeof TableWord + 1 || length == TableRowChars + 1
           || length == TableRowChars + 2;
}

}  // namespace

void SECTIONSCANNER::StartBody(const std::string& name)
{
    sectionName_ = name;
    skippedData_ = false;
}

void SECTIONSCANNER::SetHeldLine(int which, const char* line)
{
    CopyLine(which == 0 ? heldA_ : heldB_, line, ScanLineSize);
}

void SECTIONSCANNER::Hold(int which, const char* line, unsigned long number)
{
    SetHeldLine(which, line);
    (which == 0 ? heldNumberA_ : heldNumberB_) = number;
}

// A line given up as text between parts; one that may have been data is
// named, and the section counts as missing data.
void SECTIONSCANNER::Skip(const char* line, unsigned long number)
{
    if (!MayHaveBeenData(line, alphabet_))
        return;
    skippedData_ = true;
    CODEEVENT event{CodeMessage::MayBeMissingData, 0, 0, {}, 0};
    event.name = sectionName_;
    event.first = number;
    listener_.Report(event);
}

// A held line, once the body goes on or is cut: a complete data line is one
// of the body's lines and is handed over; anything else was text.
void SECTIONSCANNER::KeepOrSkip(const char* held, unsigned long number)
{
    if (IsCompleteDataLine(held, alphabet_))
        replay_.emplace_back(held);
    else
        Skip(held, number);
}

// The next line in the order the input holds it, read ahead ones first.
bool SECTIONSCANNER::TakeLine(LINE* line)
{
    if (!ahead_.empty()) {
        *line = std::move(ahead_.front());
        ahead_.pop_front();
        return true;
    }
    char piece[ScanLineSize];
    line->starts = reader_.AtLineStart();
    const size_t got = reader_.ReadPiece(piece, ScanLineSize);
    if (got == 0)
        return false;
    line->text.assign(piece, got);
    line->number = reader_.LineNumber();
    line->whole = false;
    line->cut = false;
    line->nameText.clear();
    if (MayBeTableLine(got))
        Note(piece, got, line->number, line->starts);
    return true;
}

// Keeps a line taken that may belong to a table block under its number; of
// any other line nothing is kept, so that its number finds no line of a
// table. A piece that does not begin a line, or a line without its line
// end, belongs to none; a line taken again is kept again as it was.
void SECTIONSCANNER::Note(const char* text, size_t length, unsigned long number, bool starts)
{
    if (!starts || text[length - 1] != '\n')
        return;
    const size_t n = text[length - 2] == '\r' ? length - 2 : length - 1;
    RECENTLINE& recent = recent_[number % 4];
    if (n == sizeof TableWord - 1 && std::memcmp(text, TableWord, n) == 0) {
        recent = {number, true, false, {}};
    } else if (n == TableRowChars) {
        recent = {number, false, true, {}};
        std::memcpy(recent.text, text, TableRowChars);
    }
}

// The alphabet of a valid table block on the three lines before the given
// one; false when they are none.
bool SECTIONSCANNER::TableBefore(unsigned long number, ALPHABET* alphabet) const
{
    if (number <= 3)
        return false;
    const RECENTLINE& word = recent_[(number - 3) % 4];
    const RECENTLINE& first = recent_[(number - 2) % 4];
    const RECENTLINE& second = recent_[(number - 1) % 4];
    if (word.number != number - 3 || !word.table || first.number != number - 2 || !first.chars
        || second.number != number - 1 || !second.chars)
        return false;
    char chars[2 * TableRowChars];
    std::memcpy(chars, first.text, TableRowChars);
    std::memcpy(chars + TableRowChars, second.text, TableRowChars);
    return TableAlphabet(chars, alphabet);
}

// The line at position i after those taken, read ahead when needed; nullptr
// past the end of the input.
const SECTIONSCANNER::LINE* SECTIONSCANNER::PeekLine(size_t i)
{
    while (ahead_.size() <= i) {
        char piece[ScanLineSize];
        const bool starts = reader_.AtLineStart();
        const size_t got = reader_.ReadPiece(piece, ScanLineSize);
        if (got == 0)
            return nullptr;
        ahead_.push_back({std::string(piece, got), reader_.LineNumber(), false, false, starts, {}});
    }
    return &ahead_[i];
}

// A line that starts like a begin line, read to its end whatever its length,
// so that no piece of it is taken for a line of its own; each further piece
// yields once. Up to BeginLineLimit bytes are kept, *cut says when there were
// more. Each piece counts up to a NUL in it.
std::string SECTIONSCANNER::ReadWholeLine(LINE* line, bool* cut)
{
    std::string text = line->text.c_str();
    *cut = line->cut;
    if (line->whole)
        return text;
    bool ended = std::memchr(line->text.data(), '\n', line->text.size()) != nullptr;
    char piece[4096];
    LONGNAME name;
    while (!ended) {
        listener_.Yield();
        std::string more;
        if (!ahead_.empty()) {
            more = std::move(ahead_.front().text);
            ahead_.pop_front();
        } else {
            // Cleared first: a NUL in the line must not hide its line feed.
            std::memset(piece, 0, sizeof piece);
            const size_t got = reader_.ReadPiece(piece, sizeof piece);
            if (got == 0)
                break;
            more.assign(piece, got);
        }
        ended = std::memchr(more.data(), '\n', more.size()) != nullptr;
        if (*cut) {
            name.Add(more.c_str());
            continue;
        }
        text += more.c_str();
        if (text.size() > BeginLineLimit) {
            const size_t start = std::min(BeginNameStart(text, 5), BeginLineLimit);
            line->nameText = text.substr(0, start);
            name.Add(text.substr(start));
            text.resize(BeginLineLimit);
            *cut = true;
        }
    }
    if (*cut && !line->whole)
        line->nameText += name.Name();
    line->whole = true;
    line->cut = *cut;
    line->text = text;
    return text;
}

// Whether the lines after a begin line make it one in the alphabet: the
// first that holds more than blanks is a zero-length line or "end", or a data
// line followed by a data line, a zero-length line (a blank line before "end"
// is one) or "end". Exact when every data line looked at holds its groups.
// The lines looked at stay to be taken in order.
SECTIONSCANNER::Confirmation SECTIONSCANNER::BodyConfirms(const ALPHABET& alphabet)
{
    size_t i = 0;
    const LINE* first;
    while ((first = PeekLine(i)) && IsBlankLine(first->text.c_str()))
        if (++i > ConfirmBlankLines)
            return Confirmation::None;
    if (!first)
        return Confirmation::None;
    const char* x = first->text.c_str();
    if (StartsWith(x, "end") || IsZeroLengthLine(x, alphabet))
        return Confirmation::Exact;
    if (!IsDataLine(x, alphabet))
        return Confirmation::None;
    const Confirmation fits = HoldsItsGroups(x, alphabet) ? Confirmation::Exact : Confirmation::Loose;
    const LINE* second = PeekLine(i + 1);
    if (!second)
        return Confirmation::None;
    const char* y = second->text.c_str();
    if (StartsWith(y, "end"))
        return fits;
    if (IsDataLine(y, alphabet))
        return IsZeroLengthLine(y, alphabet) || HoldsItsGroups(y, alphabet) ? fits : Confirmation::Loose;
    if (!IsBlankLine(y))
        return Confirmation::None;
    const LINE* third = PeekLine(i + 2);
    return third && StartsWith(third->text.c_str(), "end") ? fits : Confirmation::None;
}

// Whether the begin line on input line number is one, and in which alphabet:
// that of a valid table block right before it, else the uuencoded one, else
// the xxencoded one. A uuencoded reading that needs lines short of their
// groups (stripped by a mailer) gives way to an exact xxencoded one: a short
// xxencoded text reads so as uuencoded. The xxencoded alphabet has no blank
// a mailer could strip, so it confirms only exactly; in it, words of prose
// are data lines short of their groups. *tableLine is the table's first
// line, 0 without one.
bool SECTIONSCANNER::ConfirmBegin(unsigned long number, ALPHABET* alphabet, unsigned long* tableLine)
{
    if (TableBefore(number, alphabet) && BodyConfirms(*alphabet) != Confirmation::None) {
        *tableLine = number - 3;
        return true;
    }
    *tableLine = 0;
    const Confirmation uu = BodyConfirms(UuAlphabet());
    if (uu != Confirmation::Exact && BodyConfirms(XxAlphabet()) == Confirmation::Exact) {
        *alphabet = XxAlphabet();
        return true;
    }
    *alphabet = UuAlphabet();
    return uu != Confirmation::None;
}

// A full data line after held lines: the body goes on with the held lines
// that are data and then this line, which is judged again in a body.
void SECTIONSCANNER::Resume(LINE* line)
{
    KeepOrSkip(heldA_, heldNumberA_);
    if (state_ == ScanState::HeldTwo)
        KeepOrSkip(heldB_, heldNumberB_);
    ahead_.push_front(std::move(*line));
    state_ = ScanState::Body;
}

// A confirmed begin line inside a body: the held lines that are data end the
// body, the body hears that it was cut, and the begin line comes next.
void SECTIONSCANNER::Cut(LINE* begin)
{
    if (state_ == ScanState::HeldOne || state_ == ScanState::HeldTwo)
        KeepOrSkip(heldA_, heldNumberA_);
    if (state_ == ScanState::HeldTwo)
        KeepOrSkip(heldB_, heldNumberB_);
    ahead_.push_front(std::move(*begin));
    cutPending_ = true;
    state_ = ScanState::Outside;
}

// Whether the data line just taken ends the data: the zero-length line
// itself before "end", or a line before the zero-length line and "end".
bool SECTIONSCANNER::NextLinesEndTheData(const char* taken)
{
    size_t at = 0;
    if (!IsZeroLengthLine(taken, alphabet_)) {
        const LINE* zero = PeekLine(at++);
        if (!zero || !IsZeroLengthLine(zero->text.c_str(), alphabet_))
            return false;
    }
    const LINE* end = PeekLine(at);
    return end && StartsWith(end->text.c_str(), "end");
}

bool IsDataLine(const char* line, const ALPHABET& alphabet)
{
    const size_t n = ContentLength(line);
    if (n == 0 || !alphabet.Has(static_cast<unsigned char>(line[0])))
        return false;
    const size_t groups = GroupChars(line, alphabet);
    size_t i = 1;
    for (; i < n && i <= groups; ++i)
        if (!alphabet.Has(static_cast<unsigned char>(line[i])))
            return false;
    int further = 0;
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (IsBlankChar(c))
            continue;
        if (!alphabet.Has(c) || ++further > 1)
            return false;
    }
    return true;
}

bool IsZeroLengthLine(const char* line, const ALPHABET& alphabet)
{
    return IsDataLine(line, alphabet) && alphabet.Value(static_cast<unsigned char>(line[0])) == 0;
}

bool IsFullDataLine(const char* line, const ALPHABET& alphabet)
{
    // A line of "M" and 59 characters with its line feed always resumed a
    // body: a full line whose last blank a mailer stripped.
    return static_cast<unsigned char>(line[0]) == alphabet.full && IsDataLine(line, alphabet)
           && (ContentLength(line) >= 61 || std::strlen(line) > 60);
}

bool HasBeginForm(const char* line)
{
    if (!StartsWith(line, "begin "))
        return false;
    const char* p = line + 5;
    while (IsBlankChar(static_cast<unsigned char>(*p)))
        ++p;
    return *p >= '0' && *p <= '7';
}

int StartsWith(const char* line, const char* prefix)
{
    for (; *prefix; ++line, ++prefix)
        if (*line != *prefix)
            return 0;
    return 1;
}

ScanResult SECTIONSCANNER::Next(char* buffer, int size)
{
    if (listener_.Yield())
        return ScanResult::NoLine;

    startsLine_ = true;
    if (state_ == ScanState::ReplayEnd) {
        CopyLine(buffer, "end", size);
        state_ = ScanState::Outside;
        return ScanResult::Line;
    }
    if (state_ == ScanState::ReplayHeld) {
        CopyLine(buffer, heldB_, size);
        state_ = ScanState::ReplayEnd;
        return ScanResult::Line;
    }

    LINE& line = taken_;
    // Outside a body, with nothing read ahead or waiting, a line goes
    // straight into the caller's buffer; only a begin line takes the long
    // way, which reads it whole.
    if (state_ == ScanState::Outside && ahead_.empty() && replay_.empty() && !cutPending_) {
        startsLine_ = reader_.AtLineStart();
        const size_t got = reader_.ReadPiece(buffer, static_cast<size_t>(std::min(size, ScanLineSize)));
        if (got == 0)
            return ScanResult::NoLine;
        if (MayBeTableLine(got))
            Note(buffer, got, reader_.LineNumber(), startsLine_);
        if (!StartsWith(buffer, "begin "))
            return ScanResult::Line;
        line.text.assign(buffer, got);
        line.number = reader_.LineNumber();
        line.whole = false;
        line.cut = false;
        line.starts = startsLine_;
        line.nameText.clear();
        ahead_.push_front(std::move(line));
    }
    for (;;) {
        if (!replay_.empty()) {
            CopyLine(buffer, replay_.front().c_str(), size);
            replay_.pop_front();
            return ScanResult::Line;
        }
        if (cutPending_) {
            cutPending_ = false;
            return ScanResult::BodyCut;
        }
        if (!TakeLine(&line))
            return ScanResult::NoLine;
        startsLine_ = line.starts;
        // As read, NULs and all, as far as the caller's buffer goes.
        const size_t length = std::min(line.text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, line.text.data(), length);
        buffer[length] = '\0';

        // In a body, a data line that holds its groups is data, whatever it
        // starts with (no uuencoded or xxencoded one starts like a begin line).
        if (StartsWith(buffer, "begin ")
            && (state_ == ScanState::Outside || !IsCompleteDataLine(buffer, alphabet_))) {
            bool cut;
            std::string whole = ReadWholeLine(&line, &cut);
            if (HasBeginForm(whole.c_str())) {
                ALPHABET alphabet;
                unsigned long tableLine;
                if (ConfirmBegin(line.number, &alphabet, &tableLine)) {
                    if (state_ != ScanState::Outside) {
                        Cut(&line);
                        continue;
                    }
                    beginLine_ = std::move(whole);
                    beginCut_ = cut;
                    beginNameText_ = line.nameText;
                    alphabet_ = alphabet;
                    tableLine_ = tableLine;
                    state_ = ScanState::Body;
                    return ScanResult::BeginLine;
                }
            }
        }

        const unsigned char first = static_cast<unsigned char>(buffer[0]);
        switch (state_) {
        case ScanState::Outside:
            return ScanResult::Line;
        case ScanState::Body:
            if (first == alphabet_.full)
                return ScanResult::Line;
            // A zero-length line that is a blank may be a blank line of text.
            if (first == alphabet_.zero && !IsBlankChar(first)) {
                state_ = ScanState::Outside;
                return ScanResult::Line;
            }
            // Perhaps the short last line, perhaps the start of the text
            // between two parts: hold it until the next lines tell.
            Hold(0, buffer, line.number);
            state_ = ScanState::HeldOne;
            break;
        case ScanState::HeldOne:
            if (IsEndLine(buffer, alphabet_)) {
                CopyLine(buffer, heldA_, size);
                state_ = ScanState::ReplayEnd;
                return ScanResult::Line;
            }
            if (IsFullDataLine(buffer, alphabet_)) {
                Resume(&line);
                break;
            }
            Hold(1, buffer, line.number);
            state_ = ScanState::HeldTwo;
            break;
        case ScanState::HeldTwo:
            if (IsEndLine(buffer, alphabet_)) {
                CopyLine(buffer, heldA_, size);
                state_ = ScanState::ReplayHeld;
                return ScanResult::Line;
            }
            if (IsFullDataLine(buffer, alphabet_)) {
                Resume(&line);
                break;
            }
            // The second held line directly followed by the zero-length line
            // is the short last line; the data ends with that line.
            if (IsZeroLengthLine(buffer, alphabet_) && IsDataLine(heldB_, alphabet_)
                && !IsZeroLengthLine(heldB_, alphabet_)) {
                KeepOrSkip(heldA_, heldNumberA_);
                replay_.emplace_back(heldB_);
                replay_.emplace_back(buffer);
                state_ = ScanState::Outside;
                break;
            }
            // The held lines are given up; this line is judged as the text
            // between parts is.
            Skip(heldA_, heldNumberA_);
            Skip(heldB_, heldNumberB_);
            ahead_.push_front(std::move(line));
            state_ = ScanState::BetweenParts;
            break;
        default:  // BetweenParts; the replay states read nothing
            // Between parts a full data line resumes the body, and so does
            // the end of the data: a short line that the zero-length line and
            // "end" follow, or the zero-length line and "end".
            if (IsFullDataLine(buffer, alphabet_)
                || (IsDataLine(buffer, alphabet_) && NextLinesEndTheData(buffer))) {
                state_ = ScanState::Body;
                return ScanResult::Line;
            }
            Skip(buffer, line.number);
            break;
        }
    }
}

const char* SECTIONSCANNER::NextDataLineInPlace(int* length)
{
    if (state_ != ScanState::Body || !ahead_.empty() || !replay_.empty() || cutPending_)
        return nullptr;
    size_t available;
    const char* line = reader_.Unread(&available);
    if (available == 0)
        return nullptr;
    if (static_cast<unsigned char>(line[0]) != alphabet_.full)
        return nullptr;
    // The piece ReadPiece would take: up to the line feed, at most 79
    // characters; one that runs on past the buffer needs the next read.
    size_t room = ScanLineSize - 1;
    size_t look = available < room ? available : room;
    const char* lineFeed = static_cast<const char*>(std::memchr(line, '\n', look));
    size_t take;
    if (lineFeed)
        take = static_cast<size_t>(lineFeed - line) + 1;
    else if (available >= room)
        take = room;
    else
        return nullptr;
    // A line as short as a table block's goes the way Next takes, which
    // notes it for the table.
    if (take <= TableRowChars + 2)
        return nullptr;
    if (listener_.Yield())
        return nullptr;
    reader_.Take(take);
    *length = static_cast<int>(take);
    return line;
}

const char* SECTIONSCANNER::FullLineRun(size_t* available)
{
    // Held, replayed or read-ahead lines and the states between parts go
    // the way of Next, which judges each line; in a body nothing else is
    // done to a full line, which no table block or begin line starts like.
    if (state_ != ScanState::Body || !ahead_.empty() || !replay_.empty() || cutPending_
        || reader_.ChecksLinesStartingWith(alphabet_.full))
        return nullptr;
    const char* run = reader_.Unread(available);
    return *available ? run : nullptr;
}

bool SECTIONSCANNER::TakeFullLines(size_t bytes, unsigned long count)
{
    reader_.TakeLines(bytes, count);
    return listener_.Yield();
}

void SECTIONSCANNER::PutBack(const char* line, size_t length)
{
    ahead_.push_front({std::string(line, length), reader_.LineNumber(), false, false, true, {}});
}

const char* SECTIONSCANNER::NextSpan(size_t* length)
{
    if (listener_.Yield())
        return nullptr;
    if (!ahead_.empty()) {
        span_ = std::move(ahead_.front().text);
        startsLine_ = ahead_.front().starts;
        if (MayBeTableLine(span_.size()))
            Note(span_.data(), span_.size(), ahead_.front().number, startsLine_);
        ahead_.pop_front();
        *length = span_.size();
        return span_.data();
    }
    startsLine_ = reader_.AtLineStart();
    size_t available;
    const char* span = reader_.Borrow(&available);
    if (!span)
        return nullptr;
    const size_t look = std::min(available, SpanLimit);
    const char* lineFeed = static_cast<const char*>(std::memchr(span, '\n', look));
    const size_t take = lineFeed ? static_cast<size_t>(lineFeed - span) + 1 : look;
    reader_.Take(take);
    if (MayBeTableLine(take))
        Note(span, take, reader_.LineNumber(), startsLine_);
    *length = take;
    return span;
}
