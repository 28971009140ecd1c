// GetOpenFileName, GetSaveFileName and GetFolderName over the pickers'
// answerer when one is set, else over the flavour's file dialog.
//
// Whoever chooses, the choice then goes through the same steps: the checks
// the flags ask for, the default extension, the copy into the caller's room
// and the move of the current directory to the folder the dialog showed.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/flavour.h"
#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

std::vector<std::pair<std::string, std::string>> ParseFilters(LPCSTR list)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (list && *list) {
        std::string name = list;
        list += name.size() + 1;
        if (!*list)
            break;
        std::string pattern = list;
        list += pattern.size() + 1;
        pairs.emplace_back(std::move(name), std::move(pattern));
    }
    return pairs;
}

zplat::PickerRequest BuildRequest(zplat::PickerKind kind, const OPENFILENAME& record)
{
    zplat::PickerRequest request{};
    request.kind = kind;
    request.record = record;
    request.filters = ParseFilters(record.lpstrFilter);
    if (record.lpstrFile && record.nMaxFile > 0)
        request.fileField.assign(record.lpstrFile, strnlen(record.lpstrFile, record.nMaxFile));
    request.hasInitialDir = record.lpstrInitialDir != nullptr;
    request.hasTitle = record.lpstrTitle != nullptr;
    request.hasDefExt = record.lpstrDefExt != nullptr;
    if (request.hasInitialDir)
        request.initialDir = record.lpstrInitialDir;
    if (request.hasTitle)
        request.title = record.lpstrTitle;
    if (request.hasDefExt)
        request.defExt = record.lpstrDefExt;
    return request;
}

std::string CurrentDirectory()
{
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string("/");
}

size_t NameStart(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

bool HasExtension(const std::string& path)
{
    return path.find('.', NameStart(path)) != std::string::npos;
}

std::string FolderOf(const std::string& path)
{
    size_t start = NameStart(path);
    return start <= 1 ? std::string("/") : path.substr(0, start - 1);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A chosen path as the dialog would take it: made absolute in the folder it
// showed, with the default extension; nothing where the flags forbid it.
std::optional<std::string> Checked(const zplat::PickerRequest& request, DWORD flags, std::string path)
{
    if (path.empty())
        return std::nullopt;
    if (path[0] != '/') {
        std::string base = zplat::PickerStartFolder(request);
        if (base[0] != '/')
            base = CurrentDirectory() + "/" + base;
        path = base + "/" + path;
    }
    path = std::filesystem::path(path).lexically_normal().string();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();

    if (request.kind == zplat::PickerKind::Folder) {
        if (!IsFolder(path))
            return std::nullopt;
        return path;
    }
    std::string ext = zplat::PickerSuffix(request.defExt);
    // An open dialog takes an existing name as it stands; only a name
    // that is not there gets the default extension.
    bool addExt = request.kind == zplat::PickerKind::Save || !Exists(path);
    if (!ext.empty() && !HasExtension(path) && addExt)
        path += "." + ext;
    if (IsFolder(path))
        return std::nullopt;
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(path)))
        return std::nullopt;
    struct stat st;
    if ((flags & OFN_FILEMUSTEXIST) && request.kind == zplat::PickerKind::Open && stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return path;
}

// Takes a choice as the dialog would: refuses what the flags forbid, adds the
// default extension, fills the caller's record and enters the folder.
// Several files are a choice only of an open picker that allows them, all
// in one folder, as the dialog shows one.
BOOL TakeChoice(const zplat::PickerRequest& request, LPOPENFILENAME record, const std::vector<std::string>& chosen)
{
    // The folder chooser's choice of no folder: confirmed, nothing entered.
    if (chosen.size() == 1 && chosen[0].empty() && request.kind == zplat::PickerKind::Folder &&
        (record->Flags & OFN_OFFERNOFOLDER) && record->lpstrFile && record->nMaxFile > 0) {
        record->lpstrFile[0] = '\0';
        record->nFileOffset = 0;
        record->nFileExtension = 0;
        return TRUE;
    }
    const DWORD flags = record->Flags;
    const bool multiple = (flags & OFN_ALLOWMULTISELECT) && request.kind == zplat::PickerKind::Open;
    if (chosen.empty() || (chosen.size() > 1 && !multiple))
        return FALSE;
    std::vector<std::string> paths;
    for (const std::string& one : chosen) {
        std::optional<std::string> path = Checked(request, flags, one);
        if (!path || (!paths.empty() && FolderOf(*path) != FolderOf(paths.front())))
            return FALSE;
        paths.push_back(std::move(*path));
    }
    const std::string& path = paths.front();
    std::string text = path;
    if (paths.size() > 1) {
        text = FolderOf(path);
        for (const std::string& one : paths)
            text += '\0' + one.substr(NameStart(one));
    }
    // A list ends with an empty item.
    if (multiple)
        text += '\0';

    // A choice that does not fit is refused, never cut into another one.
    if (!record->lpstrFile || text.size() >= record->nMaxFile)
        return FALSE;
    if (!(flags & OFN_NOCHANGEDIR)) {
        std::string folder = request.kind == zplat::PickerKind::Folder ? path : FolderOf(path);
        if (chdir(folder.c_str()) != 0)
            return FALSE;
    }
    std::memcpy(record->lpstrFile, text.data(), text.size());
    record->lpstrFile[text.size()] = '\0';
    if (paths.size() > 1) {
        record->nFileOffset = static_cast<WORD>(std::min<size_t>(FolderOf(path).size() + 1, 0xFFFF));
        record->nFileExtension = 0;
        return TRUE;
    }
    size_t nameStart = NameStart(path);
    size_t dot = path.find_last_of('.');
    size_t extStart = dot == std::string::npos || dot < nameStart ? path.size()
                      : dot + 1 == path.size()                    ? 0
                                                                   : dot + 1;
    record->nFileOffset = static_cast<WORD>(std::min<size_t>(nameStart, 0xFFFF));
    record->nFileExtension = static_cast<WORD>(std::min<size_t>(extStart, 0xFFFF));
    return TRUE;
}

BOOL RunPicker(zplat::PickerKind kind, LPOPENFILENAME record)
{
    if (!record)
        return FALSE;
    zplat::PickerRequest request = BuildRequest(kind, *record);
    std::optional<std::vector<std::string>> chosen;
    if (const zplat::PickerAnswerer& answerer = zplat::PickerAnswers()) {
        zplat::PickerAnswer answer = answerer(request);
        if (answer.confirmed) {
            chosen = std::vector<std::string>{answer.path};
            chosen->insert(chosen->end(), answer.more.begin(), answer.more.end());
        }
    } else {
        chosen = zplat::ShowPicker(request);
    }
    if (!chosen)
        return FALSE;
    return TakeChoice(request, record, *chosen);
}

}  // namespace

namespace zplat {

std::string PickerStartFolder(const PickerRequest& request)
{
    return request.initialDir.empty() ? CurrentDirectory() : request.initialDir;
}

std::string PickerSuffix(const std::string& defExt)
{
    return !defExt.empty() && defExt[0] == '.' ? defExt.substr(1) : defExt;
}

std::string PickerPatterns(const std::string& windowsPatterns)
{
    std::string result;
    size_t pos = 0;
    for (;;) {
        size_t end = std::min(windowsPatterns.find(';', pos), windowsPatterns.size());
        std::string one = windowsPatterns.substr(pos, end - pos);
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty()) {
            if (!result.empty())
                result += ' ';
            result += one == "*.*" ? "*" : one;
        }
        if (end == windowsPatterns.size())
            return result;
        pos = end + 1;
    }
}

}  // namespace zplat

BOOL GetOpenFileName(LPOPENFILENAME request) { return RunPicker(zplat::PickerKind::Open, request); }

BOOL GetSaveFileName(LPOPENFILENAME request) { return RunPicker(zplat::PickerKind::Save, request); }

BOOL GetFolderName(LPOPENFILENAME request) { return RunPicker(zplat::PickerKind::Folder, request); }
