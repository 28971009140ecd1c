// The output files of the jobs: creating them without a name, the identity
// checks that keep an output from ever being its input, and publishing them
// when they are whole.
#pragma once
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/codec.h"
#include "core/encoder.h"
#include "jobs/folder.h"
#include "jobs/host.h"
#include "jobs/input.h"
#include "platform/winapi.h"
#include "settings/settings.h"


// Set for the console's -o -: the bytes of every section go to standard
// output one after another; no file is created, asked about or launched.
extern int DecodeToStandardOutput;
// Set for the console's decode --test: every section is decoded and checked
// into a file that keeps nothing; no file is created, asked about or launched.
extern int DecodeTestOnly;

// A file handle as the core's sink: each write taken whole, or its errno.
class FILESINK : public BYTESINK {
public:
    explicit FILESINK(HFILE file) : file_(file) {}
    int Write(const void* data, size_t count) override;
    unsigned char* Room(size_t* count) override;
    void Taken(size_t count) override;

private:
    HFILE file_;
};

// The rotating sum of the bytes written to a file from now on, taken by the
// file layer over its own buffers (_lwatch), beside the writer, instead of
// one step a byte on the thread that makes them. Not Watching when the file
// takes no watch; its bytes must then be summed as they are made.
class WRITTENSUM {
public:
    explicit WRITTENSUM(HFILE file);
    ~WRITTENSUM();
    WRITTENSUM(const WRITTENSUM&) = delete;
    WRITTENSUM& operator=(const WRITTENSUM&) = delete;
    bool Watching() const { return watching_; }
    // The sum of every byte the file took since; the watch ends.
    uint16_t Take();

private:
    static void Add(void* context, const void* data, UINT count);
    HFILE file_;
    bool watching_;
    uint16_t sum_ = 0;
};

// A file whose bytes were all taken, but whose close (or the flush that asks
// what a close would report) failed: what the log and the report say of it.
std::string CloseFailedReason(const std::string& path, int error);
void SayCloseFailed(HOST& host, const std::string& path, int error);

// False, with the log line and the report, when the output directory of
// settings names no folder (missing, or a file): nothing is then written
// into another place. True with no output directory or a fixed output path.
bool OutputFolderUsable(const SETTINGS& settings, HOST& host);

// True when path names the file that input describes.
bool IsSameFile(const struct stat& input, const char* path);
// True when what is under the place's name (there, as looked up without
// following a link) is the file that input describes; a link to it counts.
bool IsSameFileAt(const struct stat& input, const OUTPUTPLACE& place, const struct stat& there);
// True when there is a device, a FIFO or a socket: no output is ever written
// into one, as it is no file that can be checked or replaced; standard
// output is the way to write to a stream.
bool IsStream(const struct stat& there);
// An output refused before anything was written: its log line and its
// report, the same for a decode and an encode.
struct REFUSAL {
    std::string line;
    FAILURE failure;
};
// A stream under the name.
REFUSAL NotARegularFile(const std::string& path);
// Standard output that cannot take the data: closed (error) or the input
// itself (error 0; inputPath names it).
REFUSAL StandardOutputRefused(int error, const std::string& inputPath);

// A section's output at place, without a name until it is published; for
// -o - standard output. Never the input being read, a folder or a link: each
// is a create that failed (errno set, 0 for the input). there is what is
// under the name now (nullptr: nothing).
HFILE CreateDecodedFile(INPUTSTREAM* input, const OUTPUTPLACE& place, const struct stat* there);

// After a job's files went into folder: when it was moved while the job
// ran (renamed, and perhaps a link put in its place), the log line, the
// report and the host's last written file say where its files are; true
// then. The publish of each file notes it in its folder (NoteWritten) and
// tells the host; a folder of one output's own is looked at right away.
bool SayFolderMoved(HOST& host, const HELDFOLDER& folder);
void NoteWritten(HOST& host, OUTPUTPLACE& place);

// What became of a section's file.
enum class Published { Whole, Partial, NotWritten };

// Gives the decoded file its name. A complete file goes under outputPath,
// replacing what is there only when the user chose that (replace). A
// partial file goes there too when the name is free; beside a file the user
// chose to replace it goes under NAME.partial, and the old file stays. A
// name that was taken while the section ran is asked about again, and a no
// passes the data over. writeFailed says a write failure was reported
// already. *outputPath is where the file went; place is aimed at it. input
// is the identity of the input, which no other name chosen may be.
Published PublishDecodedFile(HOST& host, HFILE output, std::string* outputPath, bool replace, bool partial,
                             bool writeFailed, const struct stat& input, SAVECHOICE* choice, OUTPUTPLACE& place);

// An encoded text's file, without a name until it is published; standard
// output for "-". What is there now the caller has let the encode replace
// (*replace: there is what is under the name now, nullptr for nothing); a
// folder cannot be (EISDIR). place is aimed at outPath.
HFILE CreateEncodedFile(const char* outPath, const OUTPUTPLACE& place, const struct stat* there, bool* replace);

// How writing an encoded text ended: whether it failed, the lines to log,
// the failure to report, and whether the text's handle went with a publish.
struct ENCODEEND {
    bool failed = false;
    std::vector<std::string> lines;
    FAILURE failure;
    bool published = false;
};

// A failure of what (a read or a write) of path, with the system's reason.
ENCODEEND Failed(const char* what, const std::string& path, int error, FailureKind kind);

// Gives the complete text its name (replacing what is there when replace);
// a name taken meanwhile (another run, a planted link) is asked about again,
// never the input (input, when known). done is the line of a text published;
// format, the text's, gives the save picker its extension. place is aimed
// at outPath.
ENCODEEND PublishText(HOST& host, HFILE out, const std::string& outPath, bool replace, const struct stat* input,
                      const std::string& inPath, const std::string& done, EncodeFormat format, OUTPUTPLACE& place);
