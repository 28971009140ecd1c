// The body decoder: the data lines of one section into bytes of the output
// file, with the running sum, the byte count and the per-line checksums.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "uucode/scanner.h"

// The rotating 16-bit sum and the number of bytes written for the last body.
extern uint16_t DecodeSum;
extern long DecodeByteCount;
// The errno of the write that failed in the last body, 0 when every write was
// taken. The failure is logged at that write and ends the body.
extern int DecodeWriteError;
// The runs of lines with a bad check character in the last body, each logged.
extern int DecodeBadChecksumRuns;
// The runs of lines in the last body that do not agree with their length
// characters, each logged: such a body lost characters and is partial.
extern int DecodeDisagreeingRuns;

// Decodes the data lines that follow a begin line into output; name is for the
// messages that name the file. 1 when the body ended on its "end" line, which the
// section then needs not read again; 0 otherwise. A body cut short by a read
// error or a stop leaves the report to the caller.
int DecodeBody(INPUTSTREAM* input, HFILE output, const char* name);
