// Where an encoded file goes, and the questions when its name is taken.
#pragma once
#include <string>

#include "core/names.h"
#include "platform/winapi.h"

// The encoded file's full path: the input's leaf name with ".uue" appended,
// in the folder part of OutDir (empty: the current directory).
std::string EncodedOutputPath(const std::string& inPath);
// Where the encoded file of inPath goes: EncodedOutputPath, or, when a file
// of that name exists, the file the user chooses in the save picker instead,
// which is never replaced unasked. False, with the bypass logged, when the
// user passes the input over.
bool ChooseEncodedOutput(const std::string& inPath, HWND owner, std::string* outPath);
// What the encoder asks when the name of its text was taken while it ran: the
// save picker again, titled as a decode's for a name taken meanwhile. True
// with the chosen path in *chosen.
bool ChooseTakenEncodedOutput(const std::string& taken, std::string* chosen);
