// Decoding every section of one input file.
#include "jobs/inputfile.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "jobs/input.h"
#include "jobs/naming.h"
#include "jobs/paths.h"
#include "jobs/picker.h"
#include "jobs/section.h"
#include "log/log.h"
#include "log/stop.h"
#include "res/ids.h"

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
    long sectionCount = 0;
    std::string path = inputPath;

    HGLOBAL recordMemory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OFSTRUCT));
    OFSTRUCT* record = static_cast<OFSTRUCT*>(GlobalLock(recordMemory));
    // "-" is standard input, which is always there.
    bool exists = path == "-" || OpenFile(path.c_str(), record, OF_EXIST) != HFILE_ERROR;
    if (!exists && !PickInputFile(&path, owner)) {
        LogLine("Decode cancelled.");
        RefreshLog(owner);
        GlobalUnlock(recordMemory);
        GlobalFree(recordMemory);
        return DecodeNotOpened;
    }
    GlobalUnlock(recordMemory);
    GlobalFree(recordMemory);

    LogLine(" ");
    LogLine("Processing input file: %s", path.c_str());
    INPUTSTREAM* input = OpenInputStream(path.c_str());
    if (!input) {
        LogLine("Could not open file for read.");
        RefreshLog(owner);
        return DecodeNotOpened;
    }
    BusyFlag = 1;

    char line[ScanLineSize];
    int beginPending = 0;
    int sections = 0;
    // Each input is scanned from outside a body, whatever the last one left.
    SECTIONSCANNER& scanner = InputScanner(input);
    ScanResult got = ScanResult::NoLine;
    while (beginPending || (got = scanner.Next(line, ScanLineSize)) != ScanResult::NoLine) {
        const bool begins = beginPending || got == ScanResult::BeginLine;
        beginPending = 0;
        if (begins) {
            ++sectionCount;
            const int section = DecodeSection(input, line, path.c_str(), owner, instance);
            beginPending = section & SectionNextBegins;
            sections |= section;
            RefreshLog(owner);
        }
    }
    // A read error between sections ends the input as its end would, but the
    // sections after it are lost: it is reported and the decode fails.
    const int readError = InputStreamError(input);
    if (readError && !(sections & SectionReadError))
        LogLine("ERROR: could not read %s: %s", path.c_str(), strerror(readError));
    CloseInputStream(input);

    if (sectionCount == 0)
        LogLine("No encoded file found in %s.", path.c_str());
    if (sectionCount == 1)
        LogLine("Processed %ld output file.", sectionCount);
    else
        LogLine("Processed %ld output files.", sectionCount);
    BusyFlag = 0;
    RefreshLog(owner);
    if (StopRequested)
        return DecodeStopped;
    if (readError)
        return DecodeReadError;
    if (sectionCount == 0 || (sections & SectionFailed))
        return DecodeIncomplete;
    return (sections & SectionBadChecksums) ? DecodeBadChecksums : DecodeComplete;
}
