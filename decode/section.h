// Decoding one section, from its begin line to its trailer, into one file.
#pragma once

#include "platform/winapi.h"
#include "uucode/scanner.h"

// Set for the console's -o -: the bytes of every section go to standard
// output one after another; no file is created, asked about or launched.
extern int DecodeToStandardOutput;

// line holds the begin line on entry and the last line read on return. The
// result is 1 when that last line is the begin line of a following section,
// read while the trailer was looked for, which the caller must decode next.
int DecodeSection(INPUTSTREAM* input, char* line, const char* inputPath, HWND owner,
                  HINSTANCE instance);
