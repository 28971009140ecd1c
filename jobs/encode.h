// Encoding one file into one uuencoded text file.
#pragma once
#include <cstddef>
#include <string>

#include "platform/winapi.h"

// 0 when the text file was written and published under outPath, 4 on any
// failure (reported in the log), a stop included; a failed encode publishes
// nothing. An existing outPath is replaced: the caller has asked. An inPath
// of "-" is standard input (mode 600), an outPath of "-" standard output.
int EncodeFile(const char* name, const char* inPath, const char* outPath);

// Asked when the text's name was taken while the encode ran (another run or
// a planted link): true with the name to publish under instead, which the
// user agreed to replace if it is taken. Without it, or on false, the text
// is passed over as an existing file is.
using ENCODENAMEPROC = bool (*)(const std::string& taken, std::string* chosen);
extern ENCODENAMEPROC EncodeNameTaken;
