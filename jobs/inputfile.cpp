// Decoding every section of one input file.
#include "jobs/inputfile.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/names.h"
#include "core/paths.h"
#include "jobs/ahead.h"
#include "jobs/input.h"
#include "jobs/inputset.h"
#include "jobs/mail.h"
#include "jobs/output.h"
#include "jobs/partial.h"
#include "jobs/section.h"
#include "jobs/yencsection.h"
#include "log/log.h"

namespace {

// "-" is standard input, which is always there; a missing input may be
// chosen instead (the host's Open picker). False (logged) when the decode
// is cancelled.
bool FindInput(std::string* path, HOST& host)
{
    OFSTRUCT record{};
    if (*path == "-" || OpenFile(path->c_str(), &record, OF_EXIST) != HFILE_ERROR)
        return true;
    const std::string bareName = LeafOf(*path);
    SAVECHOICE choice{std::string(), bareName, PickerExtension(bareName)};
    if (host.Ask({Question::MissingInput, *path, &choice})) {
        *path = choice.fileField;
        return true;
    }
    Say(host, "Decode cancelled.");
    host.Report({FailureKind::MissingInput, *path, 0, {}});
    host.Refresh();
    return false;
}

// What the sections of one input came to.
struct SECTIONS {
    long count = 0;
    // Parts without a begin line, which continue a file of the set.
    long parts = 0;
    bool failed = false;
    bool readError = false;
    bool badChecksums = false;
    bool stopped = false;
};

void Count(SECTIONS* sections, const YENCSECTIONS& yenc)
{
    sections->count += yenc.files;
    sections->failed |= yenc.result.failed;
    sections->readError |= yenc.result.readError;
    sections->badChecksums |= yenc.result.badChecksums;
}

void Count(SECTIONS* sections, const SECTIONRESULT& section)
{
    sections->failed |= section.failed;
    sections->readError |= section.readError;
    sections->badChecksums |= section.badChecksums;
    sections->stopped |= section.stopped;
}

// Every section of the input, each decoded as its begin line comes; the
// parts of files go to the set, which ends with the last input.
SECTIONS DecodeSections(const SETTINGS& settings, INPUTSTREAM* input, const std::string& path, HOST& host,
                        DECODESET& set, bool last)
{
    SECTIONS sections;
    char line[ScanLineSize];
    bool beginPending = false;
    // Each input is scanned from outside a body, whatever the last one left.
    SECTIONSCANNER& scanner = InputScanner(input);
    ScanResult got = ScanResult::NoLine;
    MAILREADER mail(settings, input, path, &set);
    const long messagesBefore = set.Partials().Messages();
    const long piecesBefore = set.Partials().Pieces();
    set.StartInput(input, path);
    YENCFILES& yenc = set.Yenc();
    // A line read past a section's trailer, which no reader has seen yet.
    bool lineWaits = false;
    while (beginPending || lineWaits || (got = scanner.Next(line, ScanLineSize)) != ScanResult::NoLine
           || mail.PassFence()) {
        const bool begins = beginPending || (!lineWaits && got == ScanResult::BeginLine);
        const bool lineHere = begins || lineWaits || got == ScanResult::Line;
        beginPending = lineWaits = false;
        const bool mailSection = lineHere && mail.Line(line, begins);
        if (!begins && !mailSection) {
            if (lineHere && scanner.StartsLine() && StartsWith(line, "=ybegin ")) {
                const YENCSECTIONS decoded = yenc.Decode(line, set.Files());
                ++sections.parts;
                Count(&sections, decoded);
                set.Files() += decoded.files;
                set.Counts().Add(decoded.counts);
            } else if (lineHere) {
                set.Evidence(line, scanner.StartsLine());
                if (scanner.StartsLine() && set.MayContinue(line)) {
                    const CONTINUED continued = set.Continue(line);
                    beginPending = continued.beginPending || continued.result.nextBegins;
                    lineWaits = continued.lineWaits;
                    if (continued.part) {
                        ++sections.parts;
                        Count(&sections, continued.result);
                    }
                    host.Refresh();
                }
            }
            continue;
        }
        ++sections.count;
        ++set.Files();
        // A fixed output path is one file's: the sections after the first
        // have nowhere to go.
        if (!settings.OutPath.empty() && set.Files() > 1) {
            Say(host, " ");
            Say(host, "ERROR: several files in %s; use -d DIR", path.c_str());
            host.Report({FailureKind::Other, path, 0, "several files; use -d DIR"});
            sections.failed = true;
            continue;
        }
        bool afterMessage = false;
        OPENSECTION* slot = begins ? set.Slot(&afterMessage) : nullptr;
        const SECTIONRESULT section =
            begins ? DecodeSection(settings, input, line, path.c_str(), slot, afterMessage) : mail.Decode();
        set.Decoded(section);
        beginPending = section.nextBegins;
        // The line read after the section's trailer may begin a yEnc or a
        // begin-base64 section.
        lineWaits = begins && !beginPending && scanner.StartsLine()
                    && (StartsWith(line, "=ybegin ") || IsBase64BeginLine(line));
        Count(&sections, section);
        host.Refresh();
    }
    // A message sent in pieces counts as a file of the input its first
    // piece came in; each later piece as a part of its input.
    sections.count += set.Partials().Messages() - messagesBefore;
    sections.parts += set.Partials().Pieces() - piecesBefore;
    // The files of a text part read as an input of its own are this one's.
    sections.count += mail.TextFiles();
    Count(&sections, mail.TextResult());
    SECTIONRESULT finished;
    if (last && set.Finish(&finished))
        Count(&sections, finished);
    return sections;
}

}  // namespace

DecodeResult DecodeInputFile(const SETTINGS& settings, const char* inputPath, HOST& host)
{
    return DecodeInputSet(settings, {{inputPath, inputPath}}, host);
}

DecodeResult DecodeNamedInput(const SETTINGS& settings, const char* name, const char* readPath, HOST& host)
{
    return DecodeInputSet(settings, {{name, readPath}}, host);
}

bool FindSetInput(std::string* path, HOST& host)
{
    return FindInput(path, host);
}

DecodeResult DecodeSetInput(const SETTINGS& settings, const char* name, const char* readPath, HOST& host,
                            DECODESET& set, bool last)
{
    const std::string path = name;
    Say(host, " ");
    Say(host, "Processing input file: %s", path.c_str());
    if (!OutputFolderUsable(settings, host))
        return DecodeResult::Incomplete;
    INPUTSTREAM* input = OpenInputStream(readPath, host, name);
    if (!input) {
        const int error = errno;
        Say(host, "Could not open file for read.");
        host.Report({FailureKind::UnreadableInput, path, error, {}});
        host.Refresh();
        return DecodeResult::NotOpened;
    }
    // Held from the start: a folder swapped for a link meanwhile cannot take
    // the files. One that cannot be held fails each section's create.
    if (!DecodeToStandardOutput)
        set.HoldFolder(InputOutputFolder(input), SectionFolder(settings, path.c_str()));
    // Ahead of its turn the window's state is set in the input's turn.
    AHEAD* ahead = DecodingAhead();
    if (ahead)
        DeferBusy(*ahead, 1);
    else
        Log.BusyFlag = 1;
    const SECTIONS sections = DecodeSections(settings, input, path, host, set, last);
    // A read error between sections ends the input as its end would, but the
    // sections after it are lost: it is reported and the decode fails.
    // A stop that ended a wait for input shows as a failed read: it is the
    // stop that is told.
    const bool stopped = host.StopRequested();
    const int readError = stopped ? 0 : InputStreamError(input);
    if (stopped && !sections.stopped)
        Say(host, "Stopped by the user: %s not read to its end.", path.c_str());
    if (readError && !sections.readError) {
        Say(host, "ERROR: could not read %s: %s", path.c_str(), strerror(readError));
        host.Report({FailureKind::UnreadableInput, path, readError, {}});
    }
    // Files that went into the folder held after it moved are not where the
    // user looks for them: told once, and the decode is not complete.
    // Ahead of its turn, once the files are published.
    const bool moved = !ahead && SayFolderMoved(host, *InputOutputFolder(input));
    if (moved)
        set.ForgetFolder();
    if (ahead)
        DeferFolderCheck(*ahead, InputOutputFolder(input));
    CloseInputStream(input);

    if (sections.count == 0 && sections.parts == 0) {
        Say(host, "No encoded file found in %s.", path.c_str());
        host.Report({FailureKind::NoSection, path, 0, {}});
    }
    if (sections.count == 1)
        Say(host, "Processed %ld output file.", sections.count);
    else
        Say(host, "Processed %ld output files.", sections.count);
    if (ahead)
        DeferBusy(*ahead, 0);
    else
        Log.BusyFlag = 0;
    host.Refresh();
    if (stopped)
        return DecodeResult::Stopped;
    if (readError)
        return DecodeResult::ReadError;
    if ((sections.count == 0 && sections.parts == 0) || sections.failed || moved)
        return DecodeResult::Incomplete;
    return sections.badChecksums ? DecodeResult::BadChecksums : DecodeResult::Complete;
}
