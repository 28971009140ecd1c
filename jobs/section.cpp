// Decoding one section: where its file goes, the create with its questions,
// the body, and the trailer checks.
#include "jobs/section.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/body.h"
#include "core/names.h"
#include "core/parts.h"
#include "jobs/ahead.h"
#include "jobs/input.h"
#include "jobs/launch.h"
#include "jobs/naming.h"
#include "jobs/output.h"
#include "jobs/paths.h"
#include "log/messages.h"
#include "settings/settings.h"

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

// The trailer checks after a body that ended on its end line: the size line
// when asked for, and the written size against the decoded count. A check
// that failed is logged and gives *incomplete its reason; *nextBegins when
// the line read for the size is the begin line of the next section.
void TrailerChecks(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, const char* inputPath, char* line,
                   long written, long decoded, int* nextBegins, std::string* incomplete)
{
    auto damaged = [&](const std::string& reason) {
        host.Report({FailureKind::Damaged, inputPath, 0, reason});
        *incomplete = reason;
    };
    if (settings.CheckFileSize) {
        const ScanResult got = InputScanner(input).Next(line, ScanLineSize);
        long recorded;
        if (got != ScanResult::NoLine && ReadSizeLine(line, &recorded)) {
            if (recorded != written) {
                const std::string reason = Words("file should have been %ld bytes long but was %ld.", recorded, written);
                Say(host, "ERROR: %s", reason.c_str());
                damaged(reason);
                return;
            }
            Say(host, "Size check matched %ld bytes.", written);
        } else {
            Say(host, "Size check not done. No size data in input file.");
            *nextBegins = got == ScanResult::BeginLine;
        }
    }
    if (written != decoded) {
        const std::string reason = Words("file=%ld data=%ld", written, decoded);
        Say(host, "Size Error:%s", reason.c_str());
        damaged(reason);
    }
}

}  // namespace

std::string UsableSectionName(HOST& host, const std::string& header, bool headerCut, const std::string& given,
                              const char* inputPath)
{
    std::string name = headerCut ? std::string() : DecodedFileName(given);
    if (!name.empty())
        return name;
    // Shown as the name would be: no control byte reaches the log.
    std::string shown = header;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r' || shown.back() == ' '
                              || shown.back() == '\t'))
        shown.pop_back();
    shown = ShownInput(WithoutControls(shown));
    Say(host, " ");
    Say(host, "ERROR: no usable file name in %s", shown.c_str());
    host.Report({FailureKind::Damaged, inputPath, 0, Words("no usable file name in %s", shown.c_str())});
    host.Finished({given, {}, FileResult::Failed, 0, inputPath});
    return std::string();
}

namespace {

void SayRefused(HOST& host, const REFUSAL& refusal)
{
    Say(host, " ");
    host.Log(refusal.line);
    host.Report(refusal.failure);
}

// The section's output, created without a name, after the questions: the
// save dialog when the file exists, Retry/Cancel when it cannot be created.
// A name the save dialog gives that is taken is one the user chose to
// replace (the dialog asked). Standard output is never asked about. Each
// name is looked up once in the folder held for it; a name that appears
// after that is met when the file is published.
// HFILE_ERROR (reported) when the section is passed over; *passedOver when
// that was for an existing file. A test writes no file, so nothing is asked.
HFILE OpenSectionOutput(HOST& host, INPUTSTREAM* input, const char* inputPath, SAVECHOICE* choice,
                        std::string* outputPath, bool* replace, OUTPUTPLACE& place, bool* passedOver)
{
    *replace = false;
    *passedOver = false;
    HFILE output;
    // Standard output is there or not: no retry or other name helps.
    if (DecodeToStandardOutput || DecodeTestOnly) {
        output = CreateDecodedFile(input, place, nullptr);
        if (output == HFILE_ERROR)
            SayRefused(host, StandardOutputRefused(errno, inputPath));
        return output;
    }
    struct stat there;
    int aimError = 0;
    // Whether something is under the name: taken, with there, or aimError
    // when its folder cannot be held.
    auto look = [&](const std::string& path) {
        if (!place.Aim(path)) {
            aimError = errno;
            return false;
        }
        aimError = 0;
        return place.Look(&there);
    };
    bool taken = look(*outputPath);
    // A name an earlier file of a decode ahead is to take is taken for a
    // decode on one thread: the question is the main thread's.
    if (!taken && DecodingAhead() && ClaimedAhead(*DecodingAhead(), place))
        return HFILE_ERROR;
    // A folder under the name is no existing file: its create fails.
    if (taken && !S_ISDIR(there.st_mode)) {
        if (!host.Ask({Question::OutputExists, *outputPath, choice})) {
            Say(host, " ");
            Say(host, "File exists: %s. User chose to bypass.", outputPath->c_str());
            host.Report({FailureKind::PassedOver, *outputPath, 0, {}});
            *passedOver = true;
            return HFILE_ERROR;
        }
        *outputPath = choice->fileField;
        *replace = taken = look(*outputPath);
    }
    for (;;) {
        if (taken && IsStream(there)) {
            SayRefused(host, NotARegularFile(*outputPath));
            return HFILE_ERROR;
        }
        if (aimError)
            errno = aimError;
        else if ((output = CreateDecodedFile(input, place, taken ? &there : nullptr)) != HFILE_ERROR)
            break;
        const int error = errno;
        Say(host, " ");
        Say(host, "Cannot open file for write: %s.", outputPath->c_str());
        host.Report({FailureKind::CreateFailed, *outputPath, error, error ? "" : "it is the input file"});
        if (!host.Ask({Question::CreateFailed, *outputPath, choice})) {
            Say(host, " ");
            Say(host, "File could not be opened: %s. User chose to bypass.", outputPath->c_str());
            return HFILE_ERROR;
        }
        if (!host.Ask({Question::SaveElsewhere, *outputPath, choice}))
            return HFILE_ERROR;
        *outputPath = choice->fileField;
        *replace = taken = look(*outputPath);
    }
    return output;
}

// What the checks after the body found.
struct SECTIONCHECK {
    // Why the file is partial, in the words the log used; empty when whole.
    std::string incomplete;
    bool writeFailed = false;
    bool readError = false;
    bool nextBegins = false;
};

// The checks after the body: a write that failed (whether the body met it or
// it shows when the buffers are written out, with what a close would
// report), a read error, the end line, the size line and the written size.
// A section that ends without its end line, with a size that does not match,
// with lines that lost characters, with skipped text that may have been
// data, or with a read or write error is partial; bad checksums alone are not.
SECTIONCHECK CheckSection(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, HFILE output, char* line,
                          const char* inputPath, const std::string& outputPath,
                          const BODYRESULT& body)
{
    SECTIONCHECK check;
    SECTIONSCANNER& scanner = InputScanner(input);
    check.writeFailed = body.writeError != 0;
    if (check.writeFailed)
        check.incomplete = Words("writing failed: %s", strerror(body.writeError));
    const int flushed = check.writeFailed ? 0 : FlushOutputFile(output);
    if (flushed != 0) {
        const int error = errno;
        if (flushed == FLUSH_CLOSE_FAILED) {
            SayCloseFailed(host, outputPath, error);
            check.incomplete = Words("closing it failed: %s", strerror(error));
        } else {
            Say(host, "ERROR: error writing to %s: %s", outputPath.c_str(), strerror(error));
            host.Report({FailureKind::WriteFailed, outputPath, error, {}});
            check.incomplete = Words("writing failed: %s", strerror(error));
        }
        check.writeFailed = true;
    }
    int nextBegins = 0;
    if (int err = InputStreamError(input)) {
        Say(host, "ERROR: could not read %s: %s", inputPath, strerror(err));
        host.Report({FailureKind::UnreadableInput, inputPath, err, {}});
        check.incomplete = Words("could not read %s: %s", inputPath, strerror(err));
        check.readError = true;
    } else if (!check.writeFailed && !body.endLine) {
        const ScanResult got = scanner.Next(line, ScanLineSize);
        if (got == ScanResult::NoLine || !StartsWith(line, "end")) {
            Say(host, "ERROR: no `end' line");
            host.Report({FailureKind::Damaged, inputPath, 0, Words("no `end' line")});
            check.incomplete = Words("no `end' line");
            // A section that lost its end line must not take the next one with it.
            nextBegins = got == ScanResult::BeginLine;
        }
    }
    if (check.incomplete.empty()) {
        const long written = static_cast<long>(_llseek(output, 0, FILE_CURRENT));
        TrailerChecks(settings, host, input, inputPath, line, written, body.byteCount, &nextBegins,
                      &check.incomplete);
    }
    // Lines that lost characters, or skipped text that may have held data,
    // leave a file that may be whole in size and still is not the original.
    if (check.incomplete.empty() && body.disagreeingRuns)
        check.incomplete = Words("lines do not agree with their length characters");
    if (check.incomplete.empty() && scanner.SkippedData())
        check.incomplete = Words("text between parts that may have been data was skipped");
    check.nextBegins = nextBegins != 0;
    return check;
}

}  // namespace

std::string SectionFolder(const SETTINGS& settings, const char* inputPath)
{
    return FolderOf(!settings.OutPath.empty() ? settings.OutPath
                    : settings.OutDir.empty() ? std::string(inputPath) : settings.OutDir);
}

bool OpenSectionFile(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, const std::string& name,
                     const char* inputPath, SECTIONFILE* file)
{
    // A fixed output path names the file; the section's own name then only
    // shows in the log.
    const bool fixed = !settings.OutPath.empty();
    const std::string folder = SectionFolder(settings, inputPath);
    file->leaf = fixed ? LeafOf(settings.OutPath) : name;
    file->place.SetJobFolder(InputOutputFolder(input));
    file->outputPath = DecodeToStandardOutput ? std::string(1, '-') : folder + file->leaf;
    // One choice serves every question of the section, so a later picker
    // shows what the earlier one left in its file field.
    file->choice = SAVECHOICE{PickerFolder(folder), file->leaf, PickerExtension(file->leaf)};
    file->name = name;
    file->input = inputPath;
    bool passedOver;
    file->output = OpenSectionOutput(host, input, inputPath, &file->choice, &file->outputPath, &file->replace,
                                     file->place, &passedOver);
    if (file->output == HFILE_ERROR)
        host.Finished({name, {}, passedOver ? FileResult::PassedOver : FileResult::Failed, 0, inputPath});
    return file->output != HFILE_ERROR;
}

bool SectionStopped(HOST& host, SECTIONFILE& file)
{
    if (!host.StopRequested())
        return false;
    DiscardOutputFile(file.output);
    Say(host, "Stopped by the user: %s not written.", file.outputPath.c_str());
    host.Finished({file.name, {}, FileResult::Failed, 0, file.input});
    return true;
}

bool FinishSectionFile(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, SECTIONFILE& file,
                       const std::string& incomplete, bool writeFailed)
{
    // Ahead of its turn the file is kept without a name: the main thread
    // publishes it when the input's turn comes.
    if (AHEAD* ahead = DecodingAhead())
        return DeferFinish(*ahead, InputStreamIdentity(input), file, incomplete, writeFailed);
    return FinishSectionFileAs(settings, host, InputStreamIdentity(input), file, incomplete, writeFailed);
}

bool FinishSectionFileAs(const SETTINGS& settings, HOST& host, const struct stat& input, SECTIONFILE& file,
                         const std::string& incomplete, bool writeFailed)
{
    const bool partial = !incomplete.empty();
    // A file's size is its end; a stream counts what it was given.
    int64_t end = _llseek(file.output, 0, FILE_END);
    if (end < 0)
        end = _llseek(file.output, 0, FILE_CURRENT);
    const long long bytes = std::max<int64_t>(end, 0);
    // The umask applies as it does to a file created with the mode; the
    // special bits are never taken from a file's header.
    if (settings.KeepMode && file.mode >= 0 && !DecodeToStandardOutput && !DecodeTestOnly)
        SetOutputFileMode(file.output, file.mode & 0777);
    const Published published = PublishDecodedFile(host, file.output, &file.outputPath, file.replace, partial,
                                                   writeFailed, input, &file.choice, file.place);
    // Where a partial file is kept, under its name or beside the one it was
    // to replace, the log says what it lacks.
    if (published == Published::Partial && partial)
        Say(host, "ERROR: %s is incomplete: %s", DecodeToStandardOutput ? "standard output" : file.outputPath.c_str(),
            incomplete.c_str());
    FILERESULT result{file.name, {}, FileResult::Failed, bytes, file.input};
    if (published != Published::NotWritten && !DecodeToStandardOutput && !DecodeTestOnly)
        result.path = AbsolutePath(file.outputPath);
    if (published == Published::Whole)
        result.result = file.badChecksums ? FileResult::BadChecksums : FileResult::Complete;
    else if (published == Published::Partial)
        result.result = FileResult::Partial;
    host.Finished(result);
    if (published != Published::Whole)
        return false;
    if (settings.LaunchDecoded && !DecodeToStandardOutput && !DecodeTestOnly) {
        // The file launched is the one published, also when its folder moved.
        bool moved = false;
        const std::string where = file.place.Held()->Whereabouts(file.place.Name(), &moved);
        LaunchDecodedFile(host, (moved ? where : file.outputPath).c_str(), LaunchExtension(file.leaf).c_str());
    }
    return true;
}

SECTIONRESULT DecodeSection(const SETTINGS& settings, INPUTSTREAM* input, char* line, const char* inputPath,
                            OPENSECTION* open, bool afterMessage)
{
    SECTIONRESULT result;
    JOBLISTENER& listener = InputListener(input);
    HOST& host = listener.Host();
    SECTIONSCANNER& scanner = InputScanner(input);
    // A begin line of any length names its file by the same rules.
    const std::string beginName = BeginLineName(scanner.BeginLineNameText());
    const std::string name = UsableSectionName(host, scanner.BeginLineText(), false, beginName, inputPath);
    SECTIONFILE file;
    file.mode = BeginLineMode(scanner.BeginLineText());
    if (name.empty() || !OpenSectionFile(settings, host, input, name, inputPath, &file)) {
        result.failed = true;
        return result;
    }
    // The begin line's name as the log quotes it.
    const std::string shown = ShownInput(beginName);
    Say(host, " ");
    Say(host, "Creating %s as %s", shown.c_str(), file.outputPath.c_str());
    // A uuencoded section says nothing of its alphabet, with a table or not.
    if (scanner.Alphabet().kind == AlphabetKind::Table)
        Say(host, "Alphabet of %s: the table on lines %lu-%lu", shown.c_str(), scanner.TableLine(),
            scanner.TableLine() + 2);
    else if (scanner.Alphabet().kind == AlphabetKind::Xx)
        Say(host, "Alphabet of %s: xxencode", shown.c_str());

    FILESINK sink(file.output);
    listener.SetOutput(file.outputPath);
    listener.DeferRanOut(open != nullptr);
    // The section's file holds its bytes alone, from the first: the layer
    // sums them beside its writer, and the body needs no chain of its own.
    WRITTENSUM written(file.output);
    BODYRESULT body = written.Watching() ? DecodeBodyUnsummed(scanner, sink, shown, settings.TestCheckSum, listener)
                                         : DecodeBody(scanner, sink, shown, settings.TestCheckSum, listener);
    if (written.Watching())
        body.sum = written.Take();
    listener.DeferRanOut(false);
    result.badChecksums = body.badChecksumRuns != 0;
    result.name = file.leaf;
    result.bytes = body.byteCount;
    file.badChecksums = result.badChecksums;
    if (listener.TakeRanOut()) {
        // A boundary ends a part of a message, never a posting's part.
        const FENCE* fence = scanner.Reader().AtFence();
        if (!body.writeError && (!fence || (!fence->boundary && afterMessage))) {
            *open = {std::move(file), shown, scanner.Alphabet(), body, scanner.SkippedData()};
            result.open = true;
            return result;
        }
        listener.Report(CODEEVENT{CodeMessage::InputEndedUnexpectedly, 0, 0, {}, 0});
    }
    if (SectionStopped(host, file)) {
        result.failed = true;
        result.stopped = true;
        return result;
    }
    const SECTIONCHECK check =
        CheckSection(settings, host, input, file.output, line, inputPath, file.outputPath, body);
    result.readError = check.readError;
    result.nextBegins = check.nextBegins;
    if (check.incomplete.empty())
        Say(host, "sums: %u %ld %ld", static_cast<unsigned>(body.sum), (body.byteCount + 1023) / 1024,
            body.byteCount);
    result.failed = !FinishSectionFile(settings, host, input, file, check.incomplete, check.writeFailed);
    return result;
}

std::string MissingPartsText(const std::string& name, const std::vector<unsigned long>& missing, unsigned long total)
{
    const std::string numbers = NumberList(missing);
    return missing.size() == 1 ? Words("%s is missing part %s of %lu", name.c_str(), numbers.c_str(), total)
                               : Words("%s is missing parts %s of %lu", name.c_str(), numbers.c_str(), total);
}
