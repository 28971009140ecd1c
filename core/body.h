// The body decoder: the data lines of one section into bytes, with the
// running sum, the byte count and the per-line checks.
#pragma once
#include <cstdint>
#include <string>

#include "core/codec.h"
#include "core/scanner.h"
#include "core/sum.h"

struct BODYRESULT {
    // The rotating 16-bit sum of the bytes written, and their count.
    uint16_t sum = 0;
    long byteCount = 0;
    unsigned long lines = 0;
    // Runs of lines with a bad check character, and of lines that do not
    // agree with their length characters (such a body lost characters).
    int badChecksumRuns = 0;
    int disagreeingRuns = 0;
    // The body ended on its end line, which the section needs not read again.
    bool endLine = false;
    // The errno of the write that failed, 0 when every write was taken; a
    // failed write ends the body at once.
    int writeError = 0;
};

// The ways the body's full lines are decoded; every one gives the same
// result.
enum class LinePath {
    Plain,       // line by line through the scanner, group by group
    Vector,      // line by line, uuencoded full lines by the vector steps
    PlainRuns,   // runs of full lines taken at once, group by group
    VectorRuns,  // runs taken at once, uuencoded ones by the vector steps
};

// True when this processor has the path.
bool LinePathAvailable(LinePath path);

// Decodes the data lines that follow a begin line into output; name is what
// the reports name. testCheckSum is read for every line, so that a change
// made while the body runs applies from the next line. A body cut short by a
// read error or a stop leaves the report to the caller. sum is the running
// sum of the bytes before these (a part that follows others in its file).
BODYRESULT DecodeBody(SECTIONSCANNER& scanner, BYTESINK& output, const std::string& name, const int& testCheckSum,
                      CODELISTENER& listener, uint16_t sum = 0);
// The same without the running sum (the result's sum is 0), for bytes that
// are summed when they join the bytes before them.
BODYRESULT DecodeBodyUnsummed(SECTIONSCANNER& scanner, BYTESINK& output, const std::string& name,
                              const int& testCheckSum, CODELISTENER& listener);
// DecodeBody (summed) or DecodeBodyUnsummed on the given path; a vector path
// the processor lacks is the plain one of its kind.
BODYRESULT DecodeBodyOn(LinePath path, bool summed, SECTIONSCANNER& scanner, BYTESINK& output,
                        const std::string& name, const int& testCheckSum, CODELISTENER& listener, uint16_t sum = 0);
