// Decoding one section, from its begin line to its trailer, into one file.
#pragma once

#include "platform/winapi.h"
#include "jobs/input.h"

// Set for the console's -o -: the bytes of every section go to standard
// output one after another; no file is created, asked about or launched.
extern int DecodeToStandardOutput;

// The bits of DecodeSection's result.
// The last line read is the begin line of a following section, read while the
// trailer was looked for, which the caller must decode next.
constexpr int SectionNextBegins = 1;
// The section's file was not decoded whole and published: passed over, not
// created, partial, not written, or stopped.
constexpr int SectionFailed = 2;
// A read error of the input ended the section; it has been reported.
constexpr int SectionReadError = 4;
// Lines with a bad check character were decoded (and reported); the file is
// whole as far as its size goes.
constexpr int SectionBadChecksums = 8;

// The title of the save dialog offered when the section's name was taken
// while it ran (another run, a planted link): a console that replaces
// existing files passes such a name over instead.
extern const char LateNameTitle[];

// line holds the begin line on entry and the last line read on return.
int DecodeSection(INPUTSTREAM* input, char* line, const char* inputPath, HWND owner,
                  HINSTANCE instance);
