// What every file picker of the program is given: the filter lists from the
// string table and the request record with its room for the chosen path.
#pragma once
#include <string>
#include <vector>

#include "platform/winapi.h"

// String resource `id` as a picker filter list: every occurrence of its last
// character replaced by NUL, ended by two NULs. filter has room for 256 bytes.
void LoadFilter(int id, char* filter);

// The request record's size, and the room of its file field, made large
// enough that a chosen path is never cut.
constexpr unsigned OpenFileNameSize = 72;
constexpr unsigned PickerRoom = 4096;
// The room of a picker that takes several files: the folder and every name.
constexpr unsigned MultiplePickerRoom = 1 << 20;

// A picker request with the fields every picker of the program sets; a room
// of PickerRoom bytes as its file field (MultiplePickerRoom with
// OFN_ALLOWMULTISELECT). Every other field is 0 or none.
OPENFILENAME PickerRecord(HWND owner, const char* filter, char* room, const char* initialDir,
                          DWORD flags, const char* defExt);
// The files an open picker with OFN_ALLOWMULTISELECT chose, as full paths.
std::vector<std::string> ChosenFiles(const char* room);
