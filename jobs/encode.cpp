// Encoding one file: its checks, the encoder over the file and its text,
// and the text published under its name only when it is whole.
#include "jobs/encode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/encoder.h"
#include "jobs/input.h"
#include "jobs/naming.h"
#include "jobs/output.h"
#include "jobs/progress.h"
#include "log/log.h"
#include "settings/settings.h"

namespace {

// The input file read into the encoder's buffer, each read counted as progress.
class FILEREADER : public BYTEREADER {
public:
    FILEREADER(HFILE file, PROGRESS& progress) : file_(file), progress_(progress) {}
    long Read(void* buffer, size_t count, int* error) override
    {
        const UINT got = _lread(file_, buffer, static_cast<UINT>(count));
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            *error = errno;
            return -1;
        }
        if (got)
            progress_.Add(got);
        return static_cast<long>(got);
    }

private:
    HFILE file_;
    PROGRESS& progress_;
};

// A read-only input has no write permission for anyone; st_mode rather than
// access(), which says yes to root for every file.
int FileMode(const struct stat& info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0600 : 0400;
}

EncodeResult EncodeEnds(HOST& host, PROGRESS& progress, HFILE in, HFILE out, const ENCODEEND& end)
{
    if (end.failed && out != HFILE_ERROR)
        DiscardOutputFile(out);
    progress.End();
    _lclose(in);
    Log.BusyFlag = 0;
    for (const std::string& line : end.lines)
        host.Log(line);
    if (end.failed && !end.failure.file.empty())
        host.Report(end.failure);
    host.Refresh();
    return end.failed ? EncodeResult::Failed : EncodeResult::Written;
}

// A failure before anything was opened for the text, with its line.
EncodeResult Refused(HOST& host, const std::string& line, const FAILURE& failure)
{
    host.Log(line);
    host.Report(failure);
    host.Refresh();
    return EncodeResult::Failed;
}

// The input of an encode, opened: "-" is standard input. Only a file or a
// stream is read: a folder or a block device is refused before anything is
// created. Its identity is what was just opened, even when the name is
// given to another file later.
struct ENCODEINPUT {
    HFILE file = HFILE_ERROR;
    struct stat info {};
    bool known = false;
};

bool OpenEncodeInput(HOST& host, const char* inPath, ENCODEINPUT* input)
{
    const bool standard = strcmp(inPath, "-") == 0;
    input->file = standard ? GetStdHandle(STD_INPUT_HANDLE) : _lopen(inPath, OF_READ);
    if (input->file == HFILE_ERROR || GetFileType(input->file) == FILE_TYPE_UNKNOWN) {
        if (input->file != HFILE_ERROR)
            _lclose(input->file);
        Refused(host, std::string("Open for binary read failed. Infile: ") + inPath,
                {FailureKind::UnreadableInput, inPath, 0, {}});
        return false;
    }
    input->known = (standard ? fstat(STDIN_FILENO, &input->info) : stat(inPath, &input->info)) == 0;
    return true;
}

// The text's file, without a name until it is published; standard output
// for "-". Publishing would replace the input (under any name) by its own
// text, and standard output appended to the input would be read back
// without end. What is there now the caller has let the encode replace
// (*replace); a folder cannot be.
HFILE CreateEncodeText(HOST& host, const ENCODEINPUT& input, const char* inPath, const char* outPath, bool* replace)
{
    const bool outStandard = strcmp(outPath, "-") == 0;
    if (input.known && IsSameFile(input.info, outStandard ? "/dev/stdout" : outPath)) {
        _lclose(input.file);
        const std::string reason = std::string("output file is the input file: ") + inPath;
        Refused(host, "ERROR: " + reason, {FailureKind::Other, inPath, 0, reason});
        return HFILE_ERROR;
    }
    const HFILE out = CreateEncodedFile(outPath, replace);
    if (out == HFILE_ERROR) {
        const int error = errno;
        _lclose(input.file);
        Refused(host, std::string("Open for write failed. Outfile: ") + outPath,
                {FailureKind::CreateFailed, outPath, error, {}});
    }
    return out;
}

}  // namespace

EncodeResult EncodeFile(const SETTINGS& settings, HOST& host, const char* name, const char* inPath,
                        const char* outPath)
{
    ENCODEINPUT input;
    if (!OpenEncodeInput(host, inPath, &input))
        return EncodeResult::Failed;
    bool replace;
    const HFILE in = input.file;
    const HFILE out = CreateEncodeText(host, input, inPath, outPath, &replace);
    if (out == HFILE_ERROR)
        return EncodeResult::Failed;
    Log.BusyFlag = 1;
    Say(host, "Encoding %s as %s.", inPath, outPath);
    const bool sized = input.known && S_ISREG(input.info.st_mode);
    PROGRESS progress(host);
    progress.Start(inPath, sized ? static_cast<long long>(input.info.st_size) : -1);

    ENCODEOPTIONS options;
    options.name = name;
    options.mode = input.known && strcmp(inPath, "-") != 0 ? FileMode(input.info) : 0600;
    options.writeTable = &settings.WriteTable;
    options.writeSize = &settings.WriteFileSize;
    options.backquote = &settings.UseBackQuote;
    FILEREADER reader(in, progress);
    FILESINK sink(out);
    JOBLISTENER listener(host, inPath);
    const ENCODERESULT encoded = EncodeText(reader, sink, options, listener);
    if (encoded.end == EncodeEnd::Stopped)
        return EncodeEnds(host, progress, in, out,
                          {true, {std::string("Stopped by the user: ") + outPath + " not written."}, {}});
    if (encoded.end == EncodeEnd::ReadError)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not read ", inPath, encoded.error, FailureKind::UnreadableInput));
    char done[128];
    snprintf(done, sizeof done, "Encoding complete. %ld lines, %ld bytes.", encoded.lines, encoded.bytes);
    if (strcmp(outPath, "-") == 0) {
        // Standard output has no name to publish: the text is there as it was
        // written, and the encode is done when the stream took all of it.
        if (_lclose(out) != 0 || encoded.end == EncodeEnd::WriteError)
            return EncodeEnds(host, progress, in, HFILE_ERROR,
                              Failed("ERROR: could not write ", outPath, encoded.error ? encoded.error : errno,
                                     FailureKind::WriteFailed));
        return EncodeEnds(host, progress, in, HFILE_ERROR, {false, {done}, {}});
    }
    // What a close would report counts as a failed write too.
    if (encoded.end == EncodeEnd::WriteError)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not write ", outPath, encoded.error, FailureKind::WriteFailed));
    if (FlushOutputFile(out) != 0)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not write ", outPath, errno, FailureKind::WriteFailed));
    const ENCODEEND end = PublishText(host, out, outPath, replace, input.known ? &input.info : nullptr, inPath, done);
    return EncodeEnds(host, progress, in, end.published ? HFILE_ERROR : out, end);
}
