// How output files are named: a decoded file from the name in its begin line,
// an encoded file from its input's name.
#pragma once
#include <string>

#include "platform/winapi.h"

// The longest name the file system takes, in bytes, and the longest
// extension kept whole when a longer name is cut.
constexpr size_t MaxNameBytes = 255;
constexpr size_t MaxKeptExtension = 32;

// The name of a begin line as written: the rest of the line after the mode
// and its blanks, trailing blanks and line ends removed, control bytes (below
// 0x20 and 0x7F) made '_'. Empty when the line has no mode or no name.
std::string BeginLineName(const std::string& line);
// The local file name for a begin-line name: its folders (up to the last '/'
// or '\') and a leading drive dropped, kept whole up to MaxNameBytes and cut
// beyond that without splitting a UTF-8 sequence, its extension kept. Empty
// when no usable name is left ("", "." or "..").
std::string DecodedFileName(const std::string& beginName);
// The extension a launch goes by: the text after the last dot; empty without one.
std::string LaunchExtension(const std::string& name);
// The default extension of a save picker for the name: from its last dot on,
// the dot included; empty without one.
std::string PickerExtension(const std::string& name);

// The begin name of an encoded file: the input's whole leaf name.
std::string EncodedBeginName(const std::string& inPath);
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
