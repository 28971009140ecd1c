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

// "-" is standard input, which is always there; a missing input may be
// chosen in the Open picker. False (logged) when the decode is cancelled.
bool FindInput(std::string* path, HWND owner)
{
    OFSTRUCT record{};
    if (*path == "-" || OpenFile(path->c_str(), &record, OF_EXIST) != HFILE_ERROR || PickInputFile(path, owner))
        return true;
    LogLine("Decode cancelled.");
    RefreshLog(owner);
    return false;
}

// What the sections of one input came to.
struct SECTIONS {
    long count = 0;
    bool failed = false;
    bool readError = false;
    bool badChecksums = false;
};

// Every section of the input, each decoded as its begin line comes.
SECTIONS DecodeSections(INPUTSTREAM* input, const std::string& path, HWND owner)
{
    SECTIONS sections;
    char line[ScanLineSize];
    bool beginPending = false;
    // Each input is scanned from outside a body, whatever the last one left.
    SECTIONSCANNER& scanner = InputScanner(input);
    ScanResult got = ScanResult::NoLine;
    while (beginPending || (got = scanner.Next(line, ScanLineSize)) != ScanResult::NoLine) {
        const bool begins = beginPending || got == ScanResult::BeginLine;
        beginPending = false;
        if (!begins)
            continue;
        ++sections.count;
        const SECTIONRESULT section = DecodeSection(input, line, path.c_str(), owner);
        beginPending = section.nextBegins;
        sections.failed |= section.failed;
        sections.readError |= section.readError;
        sections.badChecksums |= section.badChecksums;
        RefreshLog(owner);
    }
    return sections;
}

}  // namespace

DecodeResult DecodeInputFile(const char* inputPath, HWND owner)
{
    std::string path = inputPath;
    if (!FindInput(&path, owner))
        return DecodeResult::NotOpened;

    LogLine(" ");
    LogLine("Processing input file: %s", path.c_str());
    INPUTSTREAM* input = OpenInputStream(path.c_str());
    if (!input) {
        LogLine("Could not open file for read.");
        RefreshLog(owner);
        return DecodeResult::NotOpened;
    }
    BusyFlag = 1;
    const SECTIONS sections = DecodeSections(input, path, owner);
    // A read error between sections ends the input as its end would, but the
    // sections after it are lost: it is reported and the decode fails.
    const int readError = InputStreamError(input);
    if (readError && !sections.readError)
        LogLine("ERROR: could not read %s: %s", path.c_str(), strerror(readError));
    CloseInputStream(input);

    if (sections.count == 0)
        LogLine("No encoded file found in %s.", path.c_str());
    if (sections.count == 1)
        LogLine("Processed %ld output file.", sections.count);
    else
        LogLine("Processed %ld output files.", sections.count);
    BusyFlag = 0;
    RefreshLog(owner);
    if (StopRequested)
        return DecodeResult::Stopped;
    if (readError)
        return DecodeResult::ReadError;
    if (sections.count == 0 || sections.failed)
        return DecodeResult::Incomplete;
    return sections.badChecksums ? DecodeResult::BadChecksums : DecodeResult::Complete;
}
