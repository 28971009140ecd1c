// Naming decoded and encoded files.
#include "jobs/naming.h"

#include "core/names.h"
#include "core/paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/appstate.h"
#include "jobs/paths.h"
#include "jobs/picker.h"
#include "jobs/section.h"
#include "log/log.h"
#include "res/ids.h"
#include "settings/settings.h"

std::string EncodedOutputPath(const std::string& inPath)
{
    // What follows the last '/' of OutDir is not part of the folder.
    std::string folder = FolderOf(Settings.OutDir);
    if (folder.empty())
        folder = CurrentDirectory();
    return EncodedOutputName(AbsolutePath(folder), inPath);
}

namespace {

// The save picker for an encoded text whose name is taken, as a decode asks
// for a file that is there; true with the chosen path in *outPath.
bool AskForEncodedOutput(HWND owner, const char* title, std::string* outPath)
{
    std::string folder = FolderOf(*outPath);
    std::string initialDir = PickerFolder(folder);
    std::string name = LeafOf(*outPath);
    std::vector<char> fileName(PickerRoom, '\0');
    std::memcpy(fileName.data(), name.data(), std::min<size_t>(name.size(), PickerRoom - 1));
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);
    OPENFILENAME request = PickerRecord(owner, filter, fileName.data(), initialDir.c_str(),
                                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, ".uue");
    request.lpstrTitle = title;
    if (!GetSaveFileName(&request))
        return false;
    *outPath = fileName.data();
    return true;
}

}  // namespace

bool ChooseEncodedOutput(const std::string& inPath, HWND owner, std::string* outPath)
{
    *outPath = EncodedOutputPath(inPath);
    OFSTRUCT record{};
    if (OpenFile(outPath->c_str(), &record, OF_EXIST) == HFILE_ERROR)
        return true;
    const std::string taken = *outPath;
    if (!AskForEncodedOutput(owner, nullptr, outPath)) {
        LogLine(" ");
        LogLine("File exists: %s. User chose to bypass.", taken.c_str());
        RefreshLog(owner);
        return false;
    }
    return true;
}

bool ChooseTakenEncodedOutput(const std::string& taken, std::string* chosen)
{
    *chosen = taken;
    return AskForEncodedOutput(MainWindow, LateNameTitle, chosen);
}
