// Splitting and joining paths by the 8.3 rules, the naming of encoded output,
// and the pickers' request records and filter lists.
#include "decode/paths.h"

#include <cstring>

#include "log/appstate.h"
#include "settings/settings.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void SplitPath(const char* path, PATHPARTS* parts, bool dosNames)
{
    parts->drive.clear();
    parts->dir.clear();
    parts->base.clear();
    parts->ext.clear();

    // A begin-line name may carry blanks before it; a real path keeps them,
    // since a folder name can begin with a blank here.
    if (dosNames)
        while (*path == ' ')
            ++path;
    std::string rest = path;

    if (rest.size() >= 2 && rest[1] == ':') {
        parts->drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }

    size_t lastSep = rest.find_last_of("/\\");
    size_t nameStart = lastSep == std::string::npos ? 0 : lastSep + 1;
    std::string name = rest.substr(nameStart);
    if (name == "." || name == "..") {
        parts->dir = rest;
        return;
    }
    parts->dir = rest.substr(0, nameStart);

    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts->base = name;
    } else {
        parts->base = name.substr(0, dot);
        parts->ext = name.substr(dot);
    }
    if (dosNames) {
        if (parts->base.size() > 8)
            parts->base.resize(8);
        if (parts->ext.size() > 4)
            parts->ext.resize(4);
    }
}

std::string MergePath(const std::string& drive, const std::string& dir, const std::string& base,
                      const std::string& ext)
{
    std::string path;
    if (!drive.empty()) {
        path += drive[0];
        path += ':';
    }
    path += dir;
    if (!dir.empty() && !IsSeparator(dir.back()))
        path += '/';
    path += base;
    if (!ext.empty() && ext[0] != '.')
        path += '.';
    path += ext;
    return path;
}

void LoadFilter(int id, char* filter)
{
    std::memset(filter, 0, 256);
    int length = LoadString(AppInstance, static_cast<UINT>(id), filter, 256);
    if (length <= 0)
        return;
    char separator = filter[length - 1];
    for (int i = 0; i < length; ++i)
        if (filter[i] == separator)
            filter[i] = '\0';
}

OPENFILENAME PickerRecord(HWND owner, const char* filter, char* room, const char* initialDir,
                          DWORD flags, const char* defExt)
{
    OPENFILENAME request{};
    request.lStructSize = OpenFileNameSize;
    request.hwndOwner = owner;
    request.lpstrFilter = filter;
    request.lpstrFile = room;
    request.nMaxFile = PickerRoom;
    request.lpstrInitialDir = initialDir;
    request.Flags = flags;
    request.lpstrDefExt = defExt;
    return request;
}

std::string EncodedOutputPath(const char* inPath, std::string* name)
{
    PATHPARTS input;
    SplitPath(inPath, &input, false);
    *name = input.base + input.ext;
    // What follows the last separator of OutDir is not part of the folder.
    PATHPARTS folder;
    SplitPath(OutDir.c_str(), &folder, false);
    return MergePath(folder.drive, folder.dir, input.base, ".uue");
}
