// The section scanner, the decoder's only source of lines: outside a body it
// hands over every line, inside one only the data lines, dropping the headers
// between the parts of a split body. Also the buffered input stream it reads.
#pragma once
#include <cstddef>
#include <string>

// An input file read as raw bytes through the read-ahead buffers it lends.
struct INPUTSTREAM;

// nullptr when the file cannot be opened for reading. A path of "-" is
// standard input.
INPUTSTREAM* OpenInputStream(const char* path);
void CloseInputStream(INPUTSTREAM* input);
// The standard line reader's rule: at most size - 1 characters, stopping after
// a line feed (kept), NUL-ended; a last line without a line feed still comes.
// 0 at the end of the input with nothing read, and from a read error on.
int ReadInputLine(char* buffer, int size, INPUTSTREAM* input);
// True when path names the file the stream reads.
bool IsInputStreamFile(INPUTSTREAM* input, const char* path);
// The errno of the read error that ended the stream, 0 when none did.
int InputStreamError(INPUTSTREAM* input);

// Every caller passes a buffer of this size.
constexpr int ScanLineSize = 80;

// A begin line is read whole, up to this many bytes with its line end; data
// lines and every other line come in pieces of ScanLineSize - 1 characters.
constexpr size_t BeginLineLimit = 64 * 1024;
// The begin line that started the current body, as far as BeginLineLimit
// bytes of it; BeginLineCut is set when the line went on beyond them.
extern std::string BeginLineText;
extern bool BeginLineCut;

// 0 outside a body, 1 in a body, 2 and 3 with one or two lines held, 4 and 5
// with held lines and the synthetic "end" still to replay, 6 between parts.
extern int ScannerState;
extern char SavedLineA[ScanLineSize];
extern char SavedLineB[ScanLineSize];

// 1 when line begins with every byte of prefix, else 0.
int StartsWith(const char* line, const char* prefix);

// What NextSectionLine hands over.
constexpr int ScanNoLine = 0;     // the input has no more, or the user asked to stop
constexpr int ScanLine = 1;       // a line is in the buffer
constexpr int ScanBeginLine = 2;  // a begin line whose body confirms it (outside a body only)
constexpr int ScanBodyCut = 3;    // inside a body: a confirmed begin line follows, so the body
                                  // was cut short; the begin line comes with the next call
int NextSectionLine(char* buffer, int size, INPUTSTREAM* input);

// The line rules the scanner and the body decoder judge lines by. A line is
// given as read, with its line end (LF, CR LF) or without one at the end of
// the input. A data line has only characters of 0x20 to 0x60 and the groups
// its length character asks for, or fewer (trailing blanks a mailer
// stripped), with at most one further character that is not blank (its
// checksum character) after them.
bool IsDataLine(const char* line);
// A data line of length 0: the line that ends the data.
bool IsZeroLengthLine(const char* line);
// A data line that starts with "M" and has at least the 60 characters of
// its groups (or, stripped, the length that always resumed a body).
bool IsFullDataLine(const char* line);
// "begin", blanks and the octal digits of a mode: what the name after them
// is worth is the section's to judge ("no usable file name").
bool HasBeginForm(const char* line);

// While a body is decoded: the name the scanner's reports name, and whether
// text skipped between the parts held a line that may have been data (each
// such line is logged). Both set by the body decoder for each body.
extern std::string ScanSectionName;
extern bool ScanSkippedData;
// The body decoder's way to skip the copy: in state 1, when the next line
// starts with "M" and lies whole in the input buffer, it is taken as
// NextSectionLine would take it (with its yield) and handed over in place,
// without a NUL after it, its length in *length. Otherwise (also while lines
// read ahead wait to be judged) nothing happens and the result is nullptr:
// NextSectionLine then reads the line.
const char* NextDataLineInPlace(INPUTSTREAM* input, int* length);
