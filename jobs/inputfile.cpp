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
#include "jobs/input.h"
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

void Count(SECTIONS* sections, const PARTIALRESULT& partials)
{
    sections->count += partials.messages;
    sections->failed |= partials.result.failed;
    sections->badChecksums |= partials.result.badChecksums;
    sections->stopped |= partials.result.stopped;
}

// Every section of the input, each decoded as its begin line comes.
SECTIONS DecodeSections(const SETTINGS& settings, INPUTSTREAM* input, const std::string& path, HOST& host)
{
    SECTIONS sections;
    char line[ScanLineSize];
    bool beginPending = false;
    // Each input is scanned from outside a body, whatever the last one left.
    SECTIONSCANNER& scanner = InputScanner(input);
    ScanResult got = ScanResult::NoLine;
    PARTIALMESSAGES partials(settings);
    MAILREADER mail(settings, input, path, &partials);
    YENCFILES yenc(settings, input, path.c_str());
    // A line read past a section's trailer, which no reader has seen yet.
    bool lineWaits = false;
    while (beginPending || lineWaits || (got = scanner.Next(line, ScanLineSize)) != ScanResult::NoLine
           || mail.PassFence()) {
        const bool begins = beginPending || (!lineWaits && got == ScanResult::BeginLine);
        const bool lineHere = begins || lineWaits || got == ScanResult::Line;
        beginPending = lineWaits = false;
        const bool mailSection = lineHere && mail.Line(line, begins);
        if (!begins && !mailSection) {
            if (lineHere && scanner.StartsLine() && StartsWith(line, "=ybegin "))
                Count(&sections, yenc.Decode(line, sections.count));
            continue;
        }
        ++sections.count;
        // A fixed output path is one file's: the sections after the first
        // have nowhere to go.
        if (!settings.OutPath.empty() && sections.count > 1) {
            Say(host, " ");
            Say(host, "ERROR: several files in %s; use -d DIR", path.c_str());
            host.Report({FailureKind::Other, path, 0, "several files; use -d DIR"});
            sections.failed = true;
            continue;
        }
        const SECTIONRESULT section = begins ? DecodeSection(settings, input, line, path.c_str()) : mail.Decode();
        beginPending = section.nextBegins;
        // The line read after the section's trailer may begin a yEnc or a
        // begin-base64 section.
        lineWaits = begins && !beginPending && scanner.StartsLine()
                    && (StartsWith(line, "=ybegin ") || IsBase64BeginLine(line));
        sections.failed |= section.failed;
        sections.readError |= section.readError;
        sections.badChecksums |= section.badChecksums;
        sections.stopped |= section.stopped;
        host.Refresh();
    }
    Count(&sections, yenc.Finish());
    Count(&sections, partials.Finish(host));
    return sections;
}

}  // namespace

DecodeResult DecodeInputFile(const SETTINGS& settings, const char* inputPath, HOST& host)
{
    std::string path = inputPath;
    if (!FindInput(&path, host))
        return DecodeResult::NotOpened;
    return DecodeNamedInput(settings, path.c_str(), path.c_str(), host);
}

DecodeResult DecodeNamedInput(const SETTINGS& settings, const char* name, const char* readPath, HOST& host)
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
    Log.BusyFlag = 1;
    const SECTIONS sections = DecodeSections(settings, input, path, host);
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
    CloseInputStream(input);

    if (sections.count == 0) {
        Say(host, "No encoded file found in %s.", path.c_str());
        host.Report({FailureKind::NoSection, path, 0, {}});
    }
    if (sections.count == 1)
        Say(host, "Processed %ld output file.", sections.count);
    else
        Say(host, "Processed %ld output files.", sections.count);
    Log.BusyFlag = 0;
    host.Refresh();
    if (stopped)
        return DecodeResult::Stopped;
    if (readError)
        return DecodeResult::ReadError;
    if (sections.count == 0 || sections.failed)
        return DecodeResult::Incomplete;
    return sections.badChecksums ? DecodeResult::BadChecksums : DecodeResult::Complete;
}
