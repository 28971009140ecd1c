// Where an encoded file goes, and the questions when its name is taken.
#pragma once
#include <string>

#include "core/names.h"
#include "jobs/host.h"
#include "settings/settings.h"

// The encoded file's full path: the input's leaf name with the extension of
// the Format (".uue", ".xxe", ".b64", ".yenc") appended, in the folder part
// of OutDir (empty: the current directory); OutPath instead when it is set.
std::string EncodedOutputPath(const SETTINGS& settings, const std::string& inPath);
// The save picker's choice for an encoded text of the format at outPath.
SAVECHOICE EncodedChoice(const std::string& outPath, EncodeFormat format);
// Where an encoded text goes when a file is at *path: the file the user
// chooses instead (EncodedExists), which is never replaced unasked. False,
// logged and reported, when the user passes it over.
bool ChooseInPlaceOfTaken(HOST& host, EncodeFormat format, std::string* path);
// Where the encoded file of inPath goes: EncodedOutputPath, or, when a file
// of that name exists, the file the user chooses instead, which is never
// replaced unasked. False, logged, when the output directory names no
// folder or the user passes the input over. A text in parts asks about
// each part's name as the part is written.
bool ChooseEncodedOutput(const SETTINGS& settings, const std::string& inPath, HOST& host, std::string* outPath);
