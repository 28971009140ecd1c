// Decoding every section of one input file.
#pragma once
#include <string>

#include "jobs/host.h"
#include "settings/settings.h"

// What became of one input file.
enum class DecodeResult {
    // The file was read to its end and every section's file decoded whole.
    Complete,
    // The file was read to its end, but it held no encoded file, or a
    // section's file was passed over, not created, partial or not written.
    Incomplete,
    // A read error ended the file early.
    ReadError,
    // The user stopped the decode (StopRequested).
    Stopped,
    // Every section's file was decoded whole, but lines with a bad check
    // character were among them.
    BadChecksums,
    // The picker was cancelled or the file could not be opened.
    NotOpened,
};

// The switches and the output folder come from settings, read where they are
// used, so that a change made while the decode runs applies from there on.
DecodeResult DecodeInputFile(const SETTINGS& settings, const char* inputPath, HOST& host);
// The same for text read from readPath that the log and the reports call
// name; with no output folder its files go to the current folder.
DecodeResult DecodeNamedInput(const SETTINGS& settings, const char* name, const char* readPath, HOST& host);
// A missing input may be chosen instead (the host's Open picker): false
// (logged and reported) when the decode of it is cancelled.
bool FindSetInput(std::string* path, HOST& host);
