// Decoding every section of one input file.
#pragma once
#include "platform/winapi.h"

// The results of DecodeInputFile.
// The file was read to its end and every section's file decoded whole.
constexpr int DecodeComplete = 0;
// The file was read to its end, but it held no encoded file, or a section's
// file was passed over, not created, partial or not written.
constexpr int DecodeIncomplete = 1;
// Every section's file was decoded whole, but lines with a bad check
// character were among them.
constexpr int DecodeBadChecksums = 4;
// A read error ended the file early.
constexpr int DecodeReadError = 2;
// The user stopped the decode (StopRequested).
constexpr int DecodeStopped = 3;
// The picker was cancelled or the file could not be opened.
constexpr int DecodeNotOpened = -1;

int DecodeInputFile(const char* inputPath, HWND owner, HINSTANCE instance);
