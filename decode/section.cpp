// Decoding one section: where its file goes, the create with its questions,
// the body, and the trailer checks.
#include "decode/section.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode/launch.h"
#include "decode/naming.h"
#include "decode/paths.h"
#include "decode/picker.h"
#include "log/log.h"
#include "res/ids.h"
#include "settings/settings.h"
#include "uucode/body.h"

namespace {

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
    std::string beginName = BeginLineName(BeginLineText);
    // Only the name's last component counts: a begin line can never send its
    // file into another folder.
    std::string name = BeginLineCut ? std::string() : DecodedFileName(beginName);
    if (name.empty()) {
        // Shown as the name would be: no control byte reaches the log.
        std::string shown = BeginLineText;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '
                                  || shown.back() == '\t'))
            shown.pop_back();
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '_';
        LogLine(" ");
        LogLine("ERROR: no usable file name in %s", shown.c_str());
        return 0;
    }
    std::string folder = FolderOf(OutDir.empty() ? inputPath : OutDir);
    std::string outputPath = folder + name;
    std::string initialDir = PickerFolder(folder);
    std::string extension = PickerExtension(name);

    std::vector<char> fileName(PickerRoom, '\0');
    std::memcpy(fileName.data(), name.data(), name.size());
    char filter[256];
    LoadFilter(IDS_ALLFILES_FILTER, filter);

    HGLOBAL recordMemory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(OFSTRUCT));
    OFSTRUCT* record = static_cast<OFSTRUCT*>(GlobalLock(recordMemory));

    // One request serves every save dialog of the section, so a later one
    // shows what the earlier one left in the file field.
    OPENFILENAME request = PickerRecord(owner, filter, fileName.data(), initialDir.c_str(),
                                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                                        extension.c_str());

    if (OpenFile(outputPath.c_str(), record, OF_EXIST) != HFILE_ERROR) {
        if (!GetSaveFileName(&request)) {
            ReleaseRecord(recordMemory);
            LogLine(" ");
            LogLine("File exists: %s. User chose to bypass.", outputPath.c_str());
            return 0;
        }
        outputPath = fileName.data();
    }

    HFILE output;
    while ((output = CreateOutput(input, outputPath, record)) == HFILE_ERROR) {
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
    if (LaunchDecoded)
        LaunchDecodedFile(outputPath.c_str(), LaunchExtension(name).c_str());
    return nextBegins;
}
