// Decoding one section: where its file goes, the create with its questions,
// the body, and the trailer checks.
#include "jobs/section.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/body.h"
#include "core/names.h"
#include "jobs/input.h"
#include "jobs/launch.h"
#include "jobs/naming.h"
#include "jobs/paths.h"
#include "jobs/picker.h"
#include "log/log.h"
#include "log/outputerror.h"
#include "log/stop.h"
#include "res/ids.h"
#include "settings/settings.h"

int DecodeToStandardOutput = 0;
const char LateNameTitle[] = "Save As: the name was taken meanwhile";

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

// Creates the output file, without a name until it is published; for -o -
// standard output. The one place where a section's output comes into being. Never for the input being
// read (a begin name equal to the input's, or the input chosen in the save
// dialog), and never at a folder or a link: each counts as a create that
// failed.
HFILE CreateOutput(INPUTSTREAM* input, const std::string& outputPath)
{
    if (DecodeToStandardOutput) {
        // Standard output appended to the input would be read back.
        if (IsInputStreamFile(input, "/dev/stdout")) {
            errno = 0;
            return HFILE_ERROR;
        }
        return GetStdHandle(STD_OUTPUT_HANDLE);
    }
    struct stat info;
    if (lstat(outputPath.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode))) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : ELOOP;
        return HFILE_ERROR;
    }
    if (IsInputStreamFile(input, outputPath.c_str())) {
        errno = 0;
        return HFILE_ERROR;
    }
    return CreateOutputFile(outputPath.c_str());
}

void ReleaseRecord(HGLOBAL memory)
{
    GlobalUnlock(memory);
    GlobalFree(memory);
}

// True when something is there under the name: a file, a link, a folder.
bool NameTaken(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The name a partial file takes beside a file the user chose to replace,
// which stays: NAME.partial, or with a number when that is taken too.
std::string PartialName(const std::string& outputPath, int attempt)
{
    if (attempt == 0)
        return outputPath + ".partial";
    return outputPath + ".partial." + std::to_string(attempt + 1);
}

// What became of a section's file.
enum class Published { Whole, Partial, NotWritten };

// Gives the decoded file its name. A complete file goes under outputPath,
// replacing what is there only when the user chose that. A partial file goes
// there too when the name is free; beside a file the user chose to replace it
// goes under NAME.partial, and the old file stays. A name that was taken
// while the section ran is handled as an existing file is at the start: the
// save dialog is offered, and a cancel passes the data over.
Published PublishSection(HFILE output, std::string* outputPath, bool replace, bool partial,
                         bool writeFailed, INPUTSTREAM* input, OPENFILENAME* request)
{
    // Standard output has no name: the bytes are there as they were written.
    // writeFailed says a write failure was reported already.
    if (DecodeToStandardOutput) {
        if (_lclose(output) != 0 && !writeFailed) {
            LogLine("ERROR: could not write %s: %s", outputPath->c_str(), strerror(errno));
            return Published::NotWritten;
        }
        return partial ? Published::Partial : Published::Whole;
    }
    // A device or FIFO the user chose takes the bytes as they come.
    if (GetFileType(output) != FILE_TYPE_DISK) {
        if (PublishOutputFile(output, outputPath->c_str(), PUBLISH_REPLACE) == HFILE_ERROR) {
            if (!writeFailed)
                LogLine("ERROR: could not write %s: %s", outputPath->c_str(), strerror(errno));
            return Published::NotWritten;
        }
        return partial ? Published::Partial : Published::Whole;
    }
    std::string target = *outputPath;
    int attempt = 0;
    for (;;) {
        const bool beside = partial && replace;
        if (beside)
            target = PartialName(*outputPath, attempt);
        const int result = PublishOutputFile(output, target.c_str(),
                                             replace && !partial ? PUBLISH_REPLACE : PUBLISH_NOREPLACE);
        if (result != HFILE_ERROR) {
            if (result == 1)
                LogLine("%s could not be published atomically on its file system.", target.c_str());
            if (beside)
                LogLine("ERROR: %s kept; the partial data is in %s", outputPath->c_str(), target.c_str());
            *outputPath = target;
            return partial ? Published::Partial : Published::Whole;
        }
        if (errno != EEXIST) {
            // A close that fails again after a failed write says nothing new.
            if (!writeFailed)
                LogLine("ERROR: could not write %s: %s", target.c_str(), strerror(errno));
            return Published::NotWritten;
        }
        if (beside && attempt < 99) {
            ++attempt;
            continue;
        }
        request->lpstrTitle = LateNameTitle;
        if (!GetSaveFileName(request) || IsInputStreamFile(input, request->lpstrFile)) {
            DiscardOutputFile(output);
            LogLine(" ");
            LogLine("File exists: %s. User chose to bypass.", target.c_str());
            return Published::NotWritten;
        }
        *outputPath = request->lpstrFile;
        target = *outputPath;
        replace = NameTaken(target);
        attempt = 0;
    }
}

// The trailer checks after a body that ended on its end line: the size line
// when asked for, and the written size against the decoded count. False when
// a check failed (logged); *nextBegins when the line read for the size is the
// begin line of the next section.
bool TrailerMatches(INPUTSTREAM* input, char* line, long written, long decoded, int* nextBegins)
{
    if (Settings.CheckFileSize) {
        const ScanResult got = InputScanner(input).Next(line, ScanLineSize);
        long recorded;
        if (got != ScanResult::NoLine && ReadSizeLine(line, &recorded)) {
            if (recorded != written) {
                LogLine("ERROR: file should have been %ld bytes long but was %ld.", recorded, written);
                return false;
            }
            LogLine("Size check matched %ld bytes.", written);
        } else {
            LogLine("Size check not done. No size data in input file.");
            *nextBegins = got == ScanResult::BeginLine;
        }
    }
    if (written != decoded) {
        LogLine("Size Error:file=%ld data=%ld", written, decoded);
        return false;
    }
    return true;
}

}  // namespace

int DecodeSection(INPUTSTREAM* input, char* line, const char* inputPath, HWND owner, HINSTANCE)
{
    SECTIONSCANNER& scanner = InputScanner(input);
    std::string beginName = BeginLineName(scanner.BeginLineText());
    // Only the name's last component counts: a begin line can never send its
    // file into another folder.
    std::string name = scanner.BeginLineCut() ? std::string() : DecodedFileName(beginName);
    if (name.empty()) {
        // Shown as the name would be: no control byte reaches the log.
        std::string shown = scanner.BeginLineText();
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '
                                  || shown.back() == '\t'))
            shown.pop_back();
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '_';
        LogLine(" ");
        LogLine("ERROR: no usable file name in %s", shown.c_str());
        return SectionFailed;
    }
    std::string folder = FolderOf(Settings.OutDir.empty() ? inputPath : Settings.OutDir);
    std::string outputPath = DecodeToStandardOutput ? std::string(1, '-') : folder + name;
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

    // A name the save dialog gives that is taken is one the user chose to
    // replace (the dialog asked). Standard output is never asked about.
    bool replace = false;
    if (!DecodeToStandardOutput && OpenFile(outputPath.c_str(), record, OF_EXIST) != HFILE_ERROR) {
        if (!GetSaveFileName(&request)) {
            ReleaseRecord(recordMemory);
            LogLine(" ");
            LogLine("File exists: %s. User chose to bypass.", outputPath.c_str());
            return SectionFailed;
        }
        outputPath = fileName.data();
        replace = NameTaken(outputPath);
    }

    HFILE output;
    while ((output = CreateOutput(input, outputPath)) == HFILE_ERROR) {
        OutputCreateError = errno;
        LogLine(" ");
        LogLine("Cannot open file for write: %s.", outputPath.c_str());
        std::string message = "Cannot open file for write: " + outputPath + ".";
        if (MessageBox(owner, message.c_str(), "Error", MB_RETRYCANCEL) != IDRETRY) {
            LogLine(" ");
            LogLine("File could not be opened: %s. User chose to bypass.", outputPath.c_str());
            ReleaseRecord(recordMemory);
            return SectionFailed;
        }
        if (!GetSaveFileName(&request)) {
            ReleaseRecord(recordMemory);
            return SectionFailed;
        }
        outputPath = fileName.data();
        replace = NameTaken(outputPath);
    }
    ReleaseRecord(recordMemory);
    LogLine(" ");
    LogLine("Creating %s as %s", beginName.c_str(), outputPath.c_str());

    // A section that ends without its end line, with a size that does not
    // match, with lines that lost characters, with skipped text that may have
    // been data, or with a read or write error is partial; bad checksums
    // alone are not.
    int result = 0;
    bool partial = false;
    int nextBegins = 0;
    FILESINK sink(output);
    JOBLISTENER listener;
    const BODYRESULT body = DecodeBody(scanner, sink, beginName, Settings.TestCheckSum, listener);
    if (body.badChecksumRuns)
        result |= SectionBadChecksums;
    if (StopRequested) {
        DiscardOutputFile(output);
        LogLine("Stopped by the user: %s not written.", outputPath.c_str());
        return SectionFailed;
    }
    // A write that failed ends the section, whether the body met it or it
    // shows when the buffers are written out (with what a close would report)
    // before the trailer is read.
    bool writeFailed = body.writeError != 0;
    if (!writeFailed && FlushOutputFile(output) == HFILE_ERROR) {
        LogLine("ERROR: error writing to %s: %s", beginName.c_str(), strerror(errno));
        writeFailed = true;
    }
    if (int err = InputStreamError(input)) {
        LogLine("ERROR: could not read %s: %s", inputPath, strerror(err));
        partial = true;
        result |= SectionReadError;
    } else if (writeFailed) {
        partial = true;
    } else if (!body.endLine) {
        const ScanResult got = scanner.Next(line, ScanLineSize);
        if (got == ScanResult::NoLine || !StartsWith(line, "end")) {
            LogLine("ERROR: no `end' line");
            partial = true;
            // A section that lost its end line must not take the next one with it.
            nextBegins = got == ScanResult::BeginLine;
        }
    }
    if (!partial) {
        const long written = static_cast<long>(_llseek(output, 0, FILE_CURRENT));
        partial = !TrailerMatches(input, line, written, body.byteCount, &nextBegins);
    }
    // Lines that lost characters, or skipped text that may have held data,
    // leave a file that may be whole in size and still is not the original.
    if (body.disagreeingRuns || scanner.SkippedData())
        partial = true;
    if (!partial)
        LogLine("sums: %u %ld %ld", static_cast<unsigned>(body.sum), (body.byteCount + 1023) / 1024,
                body.byteCount);
    const Published published = PublishSection(output, &outputPath, replace, partial, writeFailed, input, &request);
    if (published != Published::Whole)
        return result | SectionFailed | nextBegins;
    if (Settings.LaunchDecoded && !DecodeToStandardOutput)
        LaunchDecodedFile(outputPath.c_str(), LaunchExtension(name).c_str());
    return result | nextBegins;
}
