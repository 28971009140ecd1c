// Decoding every section of one input file.
#include "decode/inputfile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "decode/naming.h"
#include "decode/paths.h"
#include "decode/picker.h"
#include "decode/section.h"
#include "log/log.h"
#include "res/ids.h"
#include "uucode/scanner.h"

namespace {

// The open dialog for an input that is not there; false when cancelled.
bool PickInputFile(std::string* path, HWND owner)
{
    std::string bareName = LeafOf(*path);
    std::string extension = PickerExtension(bareName);
    std::vector<char> fileName(PickerRoom, '\0');
    std::memcpy(fileName.data(), bareName.data(), std::min<size_t>(bareName.size(), PickerRoom - 1));
    char filter[256];
    LoadFilter(IDS_UUE_FILTER, filter);
    std::string initialDir = PickerStartDir;

    OPENFILENAME request = PickerRecord(owner, filter, fileName.data(), initialDir.c_str(),
                                        OFN_FILEMUSTEXIST | OFN_READONLY, extension.c_str());
    if (!GetOpenFileName(&request))
        return false;
    *path = fileName.data();
    return true;
}

}  // namespace

int DecodeInputFile(const char* inputPath, HWND owner, HINSTANCE instance)
{
    // Each input is scanned from outside a body, whatever the last one left.
    ScannerState = 0;
    long sectionCount = 0;
    std::string path = inputPath;

    HGLOBAL recordMemory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OFSTRUCT));
    OFSTRUCT* record = static_cast<OFSTRUCT*>(GlobalLock(recordMemory));
    bool exists = OpenFile(path.c_str(), record, OF_EXIST) != HFILE_ERROR;
    if (!exists && !PickInputFile(&path, owner)) {
        LogLine("Decode cancelled.");
        RefreshLog(owner);
        GlobalUnlock(recordMemory);
        GlobalFree(recordMemory);
        return -1;
    }
    GlobalUnlock(recordMemory);
    GlobalFree(recordMemory);

    LogLine(" ");
    LogLine("Processing input file: %s", path.c_str());
    INPUTSTREAM* input = OpenInputStream(path.c_str());
    if (!input) {
        LogLine("Could not open file for read.");
        RefreshLog(owner);
        return -1;
    }
    BusyFlag = 1;

    char line[ScanLineSize];
    int beginPending = 0;
    while (beginPending || NextSectionLine(line, ScanLineSize, input)) {
        beginPending = 0;
        if (StartsWith(line, "begin ")) {
            ++sectionCount;
            beginPending = DecodeSection(input, line, path.c_str(), owner, instance);
            RefreshLog(owner);
        }
    }
    CloseInputStream(input);

    if (sectionCount == 0)
        LogLine("No encoded file found in %s.", path.c_str());
    if (sectionCount == 1)
        LogLine("Processed %ld output file.", sectionCount);
    else
        LogLine("Processed %ld output files.", sectionCount);
    BusyFlag = 0;
    RefreshLog(owner);
    return sectionCount == 0 ? 1 : 0;
}
