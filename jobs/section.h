// Decoding one section, from its begin line to its trailer, into one file.
#pragma once
#include <string>
#include <vector>

#include "platform/winapi.h"
#include "core/body.h"
#include "jobs/input.h"
#include "jobs/output.h"
#include "settings/settings.h"

// What became of a section.
struct SECTIONRESULT {
    // The section's file was not decoded whole and published: passed over,
    // not created, partial, not written, or stopped.
    bool failed = false;
    // A read error of the input ended the section; it has been reported.
    bool readError = false;
    // Lines with a bad check character were decoded (and reported); the file
    // is whole as far as its size goes.
    bool badChecksums = false;
    // The user stopped the job while the section ran; the log says so.
    bool stopped = false;
    // The last line read is the begin line of a following section, read
    // while the trailer was looked for, which the caller must decode next.
    bool nextBegins = false;
    // The body ran out with its input and its file waits for a later part
    // (OPENSECTION): nothing is published yet.
    bool open = false;
    // The file's name and the bytes decoded, where the section knows them.
    std::string name;
    long long bytes = -1;
};

// How many files came out whole, whole with bad checksums, and partial or
// not written at all.
struct FILECOUNTS {
    long complete = 0;
    long badChecksums = 0;
    long partial = 0;
    void Add(bool whole, bool bad) { ++(!whole ? partial : bad ? badChecksums : complete); }
    void Add(const FILECOUNTS& more)
    {
        complete += more.complete;
        badChecksums += more.badChecksums;
        partial += more.partial;
    }
};

// The one wording of a file's missing parts: "NAME is missing parts 2, 4
// of 5" ("part 2 of 5" for one).
std::string MissingPartsText(const std::string& name, const std::vector<unsigned long>& missing, unsigned long total);

// What every kind of section shares: its file's name, its output after the
// questions, the user's stop, and the publish with the launch after it.

// The name a section's header gives (given), by the rules for decoded file
// names; empty, with the report naming the header, when none can be used
// (headerCut: the header was too long to read whole).
std::string UsableSectionName(HOST& host, const std::string& header, bool headerCut, const std::string& given,
                              const char* inputPath);

// A section's output, created without a name, and where it goes.
struct SECTIONFILE {
    HFILE output = HFILE_ERROR;
    std::string outputPath;
    std::string leaf;
    SAVECHOICE choice;
    bool replace = false;
    // The section's own name for its file, as its result names it.
    std::string name;
    // The input the section was read from, as the job names it.
    std::string input;
    // Set by the section: lines with a bad check character were decoded.
    bool badChecksums = false;
    // The header's permission bits, -1 when it gives none.
    int mode = -1;
    OUTPUTPLACE place;
};

// The folder the sections of an input go to, as OpenSectionFile names it:
// the fixed output path's, the output folder, or the input's folder.
std::string SectionFolder(const SETTINGS& settings, const char* inputPath);

// The output for a section whose file is called name, in the output folder
// (or at the fixed output path), after the questions about an existing
// file and a create that failed. False (reported) when it is passed over.
bool OpenSectionFile(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, const std::string& name,
                     const char* inputPath, SECTIONFILE* file);
// True when the user asked to stop: the output is discarded and the log
// says so.
bool SectionStopped(HOST& host, SECTIONFILE& file);
// Publishes the file under the partial-file rules (with the header's mode
// when the settings keep it) and launches a whole one when the settings ask;
// true when it was published whole; the host is told what became of it.
// incomplete is empty for a whole file, else the failure that made it
// partial, which the log names where the partial file is kept.
bool FinishSectionFile(const SETTINGS& settings, HOST& host, INPUTSTREAM* input, SECTIONFILE& file,
                       const std::string& incomplete, bool writeFailed);
// The same for a file of an input read before: input is its identity.
bool FinishSectionFileAs(const SETTINGS& settings, HOST& host, const struct stat& input, SECTIONFILE& file,
                         const std::string& incomplete, bool writeFailed);

// A section whose body ran out with its input, kept for a later part to
// continue: its file, still open and unpublished, and what its body found.
struct OPENSECTION {
    SECTIONFILE file;
    // The begin line's name as the log quotes it.
    std::string shown;
    ALPHABET alphabet;
    BODYRESULT body;
    bool skippedData = false;
};

// line holds the begin line on entry and the last line read on return.
// The input's listener carries the host that logs, asks and is reported to.
// The switches and the output folder (or the fixed output path) come from
// settings, read where they are used.
// With open, a body that runs out cleanly at the end of the input, or at the
// end of a message of a mailbox when afterMessage, leaves its file in *open
// (SECTIONRESULT::open) instead of publishing it.
SECTIONRESULT DecodeSection(const SETTINGS& settings, INPUTSTREAM* input, char* line, const char* inputPath,
                            OPENSECTION* open = nullptr, bool afterMessage = false);
