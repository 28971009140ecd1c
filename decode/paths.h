// Splitting paths into drive, directory, base name and extension and joining
// them again; picker filter lists from the string table.
#pragma once
#include <string>

#include "platform/winapi.h"

struct PATHPARTS {
    std::string drive;  // "C:" or empty
    std::string dir;    // up to and including the last '/' or '\', kept whole
    std::string base;
    std::string ext;    // from the last dot of the last component, dot included
};

// dosNames splits a name from a begin line: leading blanks skipped, the base
// name cut to 8 and the extension to 4 characters (the dot included). A path
// is split as it stands; directories are never cut.
void SplitPath(const char* path, PATHPARTS* parts, bool dosNames);
// The drive, the directory with a '/' added when it lacks a separator, the
// base name, and the extension with a dot put in front when it lacks one.
std::string MergePath(const std::string& drive, const std::string& dir, const std::string& base,
                      const std::string& ext);

// String resource `id` as a picker filter list: every occurrence of its last
// character replaced by NUL, ended by two NULs. filter has room for 256 bytes.
void LoadFilter(int id, char* filter);

// The pickers' request record as the decoder fills it: its size, and the room
// of its file field, made large enough that a chosen path is never cut.
constexpr unsigned OpenFileNameSize = 72;
constexpr unsigned PickerRoom = 4096;

// A picker request with the fields every picker of the program sets; a room
// of PickerRoom bytes as its file field. Every other field is 0 or none.
OPENFILENAME PickerRecord(HWND owner, const char* filter, char* room, const char* initialDir,
                          DWORD flags, const char* defExt);

// How an encoded file is named: *name (for the begin line) is the input's name
// and extension; the result is the folder part of OutDir (empty: the current
// folder), the input's base name and ".uue".
std::string EncodedOutputPath(const char* inPath, std::string* name);
