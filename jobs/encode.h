// Encoding one file into one encoded text file, of the format the settings name.
#pragma once

#include "jobs/host.h"
#include "platform/winapi.h"
#include "settings/settings.h"

enum class EncodeResult { Written, Failed };

// Whether an encode with settings writes its text in parts (Parts or
// PartLines set): uu, xx and yEnc only; a base64 text is always one.
bool EncodesInParts(const SETTINGS& settings);

// Written when the text file was written and published under outPath; Failed
// on any failure (logged and reported), a stop included: a failed encode
// publishes nothing. An existing outPath is replaced: the caller has asked.
// A name taken while the encode ran is asked about through the host. An
// inPath of "-" is standard input (mode 600), an outPath of "-" standard
// output.
// In parts, outPath names the set: part n goes under EncodedPartName of it,
// each part asked about when its name is taken, each published when whole;
// a part that fails ends the encode, and the parts published stay.
// The switches are read from settings where the encoder uses them, so that
// a change made while the encode runs still decides what comes after it.
// opened, when given, is inPath as the caller opened it with _lopen (or
// GetStdHandle for "-"), which the encode then owns: the input is opened
// once.
EncodeResult EncodeFile(const SETTINGS& settings, HOST& host, const char* name, const char* inPath,
                        const char* outPath, HFILE opened = HFILE_ERROR);
