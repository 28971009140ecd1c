// The pickers' filter lists and request records.
#include "app/picker.h"

#include <cstring>

#include "app/appstate.h"

void LoadFilter(int id, char* filter)
{
    // The caller's buffer must hold 256 bytes. The zeroes left after the text provide the empty
    // item that ends the list.
    std::memset(filter, 0, 256);
    int length = LoadString(App.AppInstance, static_cast<UINT>(id), filter, 256);
    if (length <= 0)
        return;
    // The text's last character names its own separator: "All|*.*|" becomes the items "All" and
    // "*.*".
    char separator = filter[length - 1];
    for (int i = 0; i < length; ++i)
        if (filter[i] == separator)
            filter[i] = '\0';
}

OPENFILENAME PickerRecord(HWND owner, const char* filter, char* room, const char* initialDir,
                          DWORD flags, const char* defExt)
{
    // The record borrows every pointer, so the caller's strings and room must outlive the picker
    // call.
    OPENFILENAME request{};
    request.lStructSize = OpenFileNameSize;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.lpstrFile = room;
    request.nMaxFile = flags & OFN_ALLOWMULTISELECT ? MultiplePickerRoom : PickerRoom;
    request.lpstrInitialDir = initialDir;
    request.Flags = flags;
    request.lpstrDefExt = defExt;
    return request;
}

std::vector<std::string> ChosenFiles(const char* room)
{
    // Several files come as a folder and then names: "/d", "a", "b" gives "/d/a" and "/d/b". A
    // single file has no names after it and is returned whole.
    const std::string first = room;
    std::vector<std::string> files;
    for (const char* name = room + first.size() + 1; *name; name += std::strlen(name) + 1)
        files.push_back((first == "/" ? first : first + "/") + name);
    if (files.empty())
        files.push_back(first);
    return files;
}
