// Decoding one section: where its file goes, the create with its questions,
// the body, and the trailer checks.
#include "decode/section.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/launch.h"
#include "decode/paths.h"
#include "log/log.h"
#include "res/ids.h"
#include "settings/settings.h"
#include "uucode/body.h"

int DecodeToStandardOutput = 0;

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The name of a begin line read as "begin %o %s": the word after the octal
// mode; empty when the mode or the name is missing.
std::string BeginLineName(const char* line)
{
    const char* p = line + std::strlen("begin");
    while (IsBlank(*p))
        ++p;
    if (*p < '0' || *p > '7')
        return "";
    while (*p >= '0' && *p <= '7')
        ++p;
    while (IsBlank(*p))
        ++p;
    const char* start = p;
    while (*p && !IsBlank(*p))
        ++p;
    return std::string(start, p);
}

// The folder the save dialog starts in: the output folder without its last
// separator, except that a root stays a root.
std::string InitialDirOf(const PATHPARTS& where)
{
    std::string dir = MergePath(where.drive, where.dir, "", "");
    if (where.dir.size() > 1)
        dir.pop_back();
    return dir;
}

// A "size " line's number as "size %ld" reads it; false when it has none.
bool ReadSizeLine(const char* line, long* size)
{
    if (!StartsWith(line, "size "))
        return false;
    const char* number = line + 5;
    char* after;
    *size = std::strtol(number, &after, 10);
    return after != number;
}

// Creates the output file; never the input being read, which the create
// would empty under the decode (a begin name equal to the input's, or the
// input chosen in the save dialog): that counts as a create that failed.
HFILE CreateOutput(INPUTSTREAM* input, const std::string& outputPath, OFSTRUCT* record)
{
    if (IsInputStreamFile(input, outputPath.c_str()))
        return HFILE_ERROR;
    return OpenFile(outputPath.c_str(), record, OF_CREATE | OF_SHARE_DENY_WRITE | OF_WRITE);
}

void ReleaseRecord(HGLOBAL memory)
{
    GlobalUnlock(memory);
    GlobalFree(memory);
}

}  // namespace

int DecodeSection(INPUTSTREAM* input, char* line, const char* inputPath, HWND owner, HINSTANCE)
{
    std::string beginName = BeginLineName(line);
    // Only the name's base and extension count: a begin line can never send
    // its file into another folder.
    PATHPARTS name;
    SplitPath(beginName.c_str(), &name, true);
    PATHPARTS where;
    SplitPath(OutDir.empty() ? inputPath : OutDir.c_str(), &where, false);
    std::string outputPath = MergePath(where.drive, where.dir, name.base, name.ext);
    std::string initialDir = InitialDirOf(where);

    std::vector<char> fileName(PickerRoom, '\0');
    std::string bareName = MergePath("", "", name.base, name.ext);
    std::memcpy(fileName.data(), bareName.data(), bareName.size());
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);

    HGLOBAL recordMemory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OFSTRUCT));
    OFSTRUCT* record = static_cast<OFSTRUCT*>(GlobalLock(recordMemory));

    // One request serves every save dialog of the section, so a later one
    // shows what the earlier one left in the file field.
    OPENFILENAME request = PickerRecord(owner, filter, fileName.data(), initialDir.c_str(),
                                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                        name.ext.c_str());

    HFILE output = HFILE_ERROR;
    if (DecodeToStandardOutput) {
        outputPath = "-";
        output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output == HFILE_ERROR) {
            ReleaseRecord(recordMemory);
            LogLine(" ");
            LogLine("Cannot open file for write: %s.", outputPath.c_str());
            return 0;
        }
    }
    if (!DecodeToStandardOutput && OpenFile(outputPath.c_str(), record, OF_EXIST) != HFILE_ERROR) {
        if (!GetSaveFileName(&request)) {
            ReleaseRecord(recordMemory);
            LogLine(" ");
            LogLine("File exists: %s. User chose to bypass.", outputPath.c_str());
            return 0;
        }
        outputPath = fileName.data();
    }

    while (output == HFILE_ERROR && (output = CreateOutput(input, outputPath, record)) == HFILE_ERROR) {
        LogLine(" ");
        LogLine("Cannot open file for write: %s.", outputPath.c_str());
        std::string message = "Cannot open file for write: " + outputPath + ".";
        if (MessageBox(owner, message.c_str(), "Error", MB_RETRYCANCEL) != IDRETRY) {
            LogLine(" ");
            LogLine("File could not be opened: %s. User chose to bypass.", outputPath.c_str());
            ReleaseRecord(recordMemory);
            return 0;
        }
        if (!GetSaveFileName(&request)) {
            ReleaseRecord(recordMemory);
            return 0;
        }
        outputPath = fileName.data();
    }
    ReleaseRecord(recordMemory);
    LogLine(" ");
    LogLine("Creating %s as %s", beginName.c_str(), outputPath.c_str());

    if (!DecodeBody(input, output, beginName.c_str())) {
        int got = NextSectionLine(line, ScanLineSize, input);
        if (!got || !StartsWith(line, "end")) {
            LogLine("ERROR: no `end' line");
            _lclose(output);
            // A section that lost its end line must not take the next one with it.
            return got && StartsWith(line, "begin ");
        }
    }

    long written = static_cast<long>(_llseek(output, 0, FILE_CURRENT));
    int nextBegins = 0;
    if (CheckFileSize) {
        int got = NextSectionLine(line, ScanLineSize, input);
        long recorded;
        if (got && ReadSizeLine(line, &recorded)) {
            if (recorded != written) {
                LogLine("ERROR: file should have been %ld bytes long but was %ld.", recorded, written);
                _lclose(output);
                return 0;
            }
            LogLine("Size check matched %ld bytes.", written);
        } else {
            LogLine("Size check not done. No size data in input file.");
            nextBegins = got && StartsWith(line, "begin ");
        }
    }
    if (written != DecodeByteCount) {
        LogLine("Size Error:file=%ld data=%ld", written, DecodeByteCount);
        _lclose(output);
        return nextBegins;
    }
    LogLine("sums: %u %ld %ld", static_cast<unsigned>(DecodeSum), (DecodeByteCount + 1023) / 1024,
            DecodeByteCount);
    _lclose(output);
    if (LaunchDecoded && !DecodeToStandardOutput)
        LaunchDecodedFile(outputPath.c_str(), name.ext.c_str());
    return nextBegins;
}
