// The section scanner, the decoder's only source of lines: outside a body it
// hands over every line, inside one only the data lines, dropping the text
// between the parts of a split body. Its guesses are checked against the
// line rules below, so that no data line is dropped untested and no other
// line is taken for data.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

#include "core/codec.h"
#include "core/format.h"
#include "core/lines.h"

// Every caller passes a buffer of this size.
constexpr int ScanLineSize = 80;
// A begin line is read whole, up to this many bytes with its line end; data
// lines and every other line come in pieces of ScanLineSize - 1 characters.
constexpr size_t BeginLineLimit = 64 * 1024;

enum class ScanState {
    Outside,       // every line goes to the caller
    Body,          // data lines go to the caller
    HeldOne,       // a line that may end the body is held
    HeldTwo,       // two such lines are held
    ReplayHeld,    // the body ended after two held lines: the second and "end" to come
    ReplayEnd,     // the body ended: the synthetic "end" to come
    BetweenParts,  // lines are dropped until a data line resumes the body
};

enum class ScanResult {
    NoLine,     // the input has no more, or the user asked to stop
    Line,       // a line is in the buffer
    BeginLine,  // a begin line that its body confirms (outside a body only)
    BodyCut,    // inside a body: a confirmed begin line follows, so the body was
                // cut short; the begin line comes with the next call
};

// The line rules, each in a section's alphabet. A line is given as read,
// with its line end (LF, CR LF) or without one at the end of the input. A
// data line has only characters of the alphabet (in the uuencoded one, 0x20
// to 0x60) and the groups its length character asks for, or fewer (trailing
// blanks a mailer stripped), with at most one further character that is not
// blank (its checksum character) after them.
bool IsDataLine(const char* line, const ALPHABET& alphabet = UuAlphabet());
// A data line of length 0: the line that ends the data.
bool IsZeroLengthLine(const char* line, const ALPHABET& alphabet = UuAlphabet());
// A data line that starts with the full line's length character ("M") and
// has the 60 characters of its groups (or, stripped, the length that always
// resumed a body).
bool IsFullDataLine(const char* line, const ALPHABET& alphabet = UuAlphabet());
// "begin", blanks and the octal digits of a mode: what the name after them
// is worth is the section's to judge.
bool HasBeginForm(const char* line);
// 1 when line begins with every byte of prefix, else 0.
int StartsWith(const char* line, const char* prefix);

class SECTIONSCANNER {
public:
    SECTIONSCANNER(LINEREADER& reader, CODELISTENER& listener) : reader_(reader), listener_(listener) {}

    // The next line for the caller, after one yield.
    ScanResult Next(char* buffer, int size);
    // The body decoder's way to skip the copy: in a body, when the next line
    // starts with the full line's length character ("M"), is longer than a
    // table block's line and lies whole in the input buffer, it is taken as
    // Next would take it (with its yield) and handed over in place, without
    // a NUL after it, its length in *length. Otherwise (also while lines read
    // ahead wait to be judged) nothing happens and the result is nullptr.
    const char* NextDataLineInPlace(int* length);
    // The body decoder's way past the line loop for runs of full lines: in a
    // body, while nothing read ahead, held or replayed waits and the reader
    // checks no line that starts with the full line's length character, the
    // unread bytes of the input buffer, *available of them; nullptr
    // otherwise. Nothing is taken and nothing yields: of those bytes the
    // decoder takes, with TakeFullLines, the lines that every rule of a body
    // hands over as they stand (each a full line that holds its groups and
    // nothing but the alphabet's characters, ended by its line feed).
    const char* FullLineRun(size_t* available);
    // Takes the first count lines of the run, bytes in all, as that many
    // NextDataLineInPlace calls would, then yields once for them all: true
    // when the user asked to stop meanwhile.
    bool TakeFullLines(size_t bytes, unsigned long count);

    // Outside a body, for readers whose lines can be long and whose line ends
    // carry no data: the next line, or the next piece of a line longer than
    // SpanLimit, in place where it lies whole in the input buffer, after one
    // yield. Valid until the next call; nullptr at the end of the input or
    // when the user asked to stop.
    const char* NextSpan(size_t* length);
    // Whether the last line or piece that Next or NextSpan handed over
    // begins a line of the input (a line longer than a piece comes in
    // several).
    bool StartsLine() const { return startsLine_; }
    // A line that a reader took through NextSpan and that belongs to the
    // caller (the begin line of the next section): it comes again, first,
    // from Next or NextSpan.
    void PutBack(const char* line, size_t length);

    ScanState State() const { return state_; }
    void SetState(ScanState state) { state_ = state; }
    // The begin line of the current body, as far as BeginLineLimit bytes of
    // it; BeginLineCut when the line went on beyond them.
    const std::string& BeginLineText() const { return beginLine_; }
    bool BeginLineCut() const { return beginCut_; }
    // The begin line as its name is read from: the line itself, or for a
    // line past BeginLineLimit its start with the start of the name's last
    // component and the line's last bytes, which hold all that the name
    // rules keep of a name of any length.
    const std::string& BeginLineNameText() const { return beginCut_ ? beginNameText_ : beginLine_; }
    // The alphabet of the current body: the one its begin line was confirmed
    // in, which every line rule of the body reads it by.
    const ALPHABET& Alphabet() const { return alphabet_; }
    void SetAlphabet(const ALPHABET& alphabet) { alphabet_ = alphabet; }
    // The input line of the "table" line of the table block that gave the
    // current body its alphabet; 0 when none did.
    unsigned long TableLine() const { return tableLine_; }
    // While a body is decoded: the name skipped-data reports name, and
    // whether text skipped between its parts may have held data (each such
    // line is reported).
    void StartBody(const std::string& name);
    bool SkippedData() const { return skippedData_; }
    // Puts a line where a state that holds lines keeps it (0: the first).
    void SetHeldLine(int which, const char* line);

    LINEREADER& Reader() { return reader_; }

private:
    // A line read but not yet judged or handed over, with the input line it
    // is (or begins) and, for a begin line read whole, that nothing of it is
    // left to read.
    struct LINE {
        std::string text;
        unsigned long number = 0;
        bool whole = false;
        bool cut = false;
        bool starts = true;
        // A line cut at BeginLineLimit: what it still gives its name.
        std::string nameText;
    };

    // How the lines after a begin line read in an alphabet: not as a body,
    // as one only with lines short of their groups, or exactly.
    enum class Confirmation { None, Loose, Exact };
    // A line taken, as far as a table block goes: "table", or 32 characters.
    struct RECENTLINE {
        unsigned long number = 0;
        bool table = false;
        bool chars = false;
        char text[32] = {};
    };

    bool TakeLine(LINE* line);
    const LINE* PeekLine(size_t i);
    std::string ReadWholeLine(LINE* line, bool* cut);
    Confirmation BodyConfirms(const ALPHABET& alphabet);
    bool ConfirmBegin(unsigned long number, ALPHABET* alphabet, unsigned long* tableLine);
    void Note(const char* text, size_t length, unsigned long number, bool starts);
    bool TableBefore(unsigned long number, ALPHABET* alphabet) const;
    bool NextLinesEndTheData(const char* taken);
    void Skip(const char* line, unsigned long number);
    void KeepOrSkip(const char* held, unsigned long number);
    void Resume(LINE* line);
    void Cut(LINE* begin);
    void Hold(int which, const char* line, unsigned long number);

    LINEREADER& reader_;
    CODELISTENER& listener_;
    ScanState state_ = ScanState::Outside;
    char heldA_[ScanLineSize] = {};
    char heldB_[ScanLineSize] = {};
    unsigned long heldNumberA_ = 0;
    unsigned long heldNumberB_ = 0;
    std::string beginLine_;
    bool beginCut_ = false;
    std::string beginNameText_;
    ALPHABET alphabet_ = UuAlphabet();
    unsigned long tableLine_ = 0;
    // The last lines taken that may belong to a table block, by their
    // numbers modulo four: the three before a begin line may be its table.
    RECENTLINE recent_[4];
    std::string sectionName_;
    bool skippedData_ = false;
    // Lines read to confirm a begin line, judged before anything more is read.
    std::deque<LINE> ahead_;
    // Lines already judged, handed over in order before anything else.
    std::deque<std::string> replay_;
    // A confirmed begin line cut the body: the body hears of it once the
    // replayed lines have been handed over.
    bool cutPending_ = false;
    bool startsLine_ = true;
    std::string span_;
    // The line Next works on, kept so that its room serves every line.
    LINE taken_;
};

// The longest piece NextSpan hands over.
constexpr size_t SpanLimit = 64 * 1024;
