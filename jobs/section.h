// Decoding one section, from its begin line to its trailer, into one file.
#pragma once

#include "platform/winapi.h"
#include "jobs/input.h"
#include "jobs/output.h"
#include "settings/settings.h"

// What became of a section.
struct SECTIONRESULT {
    // The section's file was not decoded whole and published: passed over,
    // not created, partial, not written, or stopped.
    bool failed = false;
    // A read error of the input ended the section; it has been reported.
    bool readError = false;
    // Lines with a bad check character were decoded (and reported); the file
    // is whole as far as its size goes.
    bool badChecksums = false;
    // The last line read is the begin line of a following section, read
    // while the trailer was looked for, which the caller must decode next.
    bool nextBegins = false;
};

// line holds the begin line on entry and the last line read on return.
// The input's listener carries the host that logs, asks and is reported to.
// The switches and the output folder (or the fixed output path) come from
// settings, read where they are used.
SECTIONRESULT DecodeSection(const SETTINGS& settings, INPUTSTREAM* input, char* line, const char* inputPath);
