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

#include "app/appstate.h"
#include "core/encoder.h"
#include "jobs/input.h"
#include "log/log.h"
#include "log/outputerror.h"
#include "log/progress.h"
#include "log/stop.h"
#include "settings/settings.h"

ENCODENAMEPROC EncodeNameTaken = nullptr;

namespace {

// The input file read into the encoder's buffer, each read counted as progress.
class FILEREADER : public BYTEREADER {
public:
    explicit FILEREADER(HFILE file) : file_(file) {}
    long Read(void* buffer, size_t count, int* error) override
    {
        const UINT got = _lread(file_, buffer, static_cast<UINT>(count));
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            *error = errno;
            return -1;
        }
        if (got)
            AddProgress(got);
        return static_cast<long>(got);
    }

private:
    HFILE file_;
};

// A read-only input has no write permission for anyone; st_mode rather than
// access(), which says yes to root for every file.
int FileMode(const struct stat& info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? 0600 : 0400;
}

bool IsSameFile(const struct stat& input, const char* path)
{
    struct stat named;
    return stat(path, &named) == 0 && input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

// The encode's end once the output exists: the input is closed and the lines
// logged. A failed or stopped encode publishes nothing.
int EncodeEnds(HFILE in, HFILE out, bool failed, const std::vector<std::string>& lines)
{
    if (failed && out != HFILE_ERROR)
        DiscardOutputFile(out);
    EndProgress();
    _lclose(in);
    BusyFlag = 0;
    for (const std::string& line : lines)
        LogLine("%s", line.c_str());
    RefreshLog(MainWindow);
    return failed ? 4 : 0;
}

std::string Reason(const char* what, const char* path, int err)
{
    return std::string(what) + path + ": " + strerror(err ? err : EIO);
}

}  // namespace

int EncodeFile(const char* name, const char* inPath, const char* outPath)
{
    // "-" is standard input, or standard output for the text. Only a file or
    // a stream is read: a folder or a block device is refused before
    // anything is created.
    const bool inStandard = strcmp(inPath, "-") == 0;
    const bool outStandard = strcmp(outPath, "-") == 0;
    const HFILE in = inStandard ? GetStdHandle(STD_INPUT_HANDLE) : _lopen(inPath, OF_READ);
    if (in == HFILE_ERROR || GetFileType(in) == FILE_TYPE_UNKNOWN) {
        if (in != HFILE_ERROR)
            _lclose(in);
        LogLine("Open for binary read failed. Infile: %s", inPath);
        RefreshLog(MainWindow);
        return 4;
    }
    // Publishing would replace the input (under any name) by its own text.
    // The input's path names what was just opened.
    struct stat info;
    const bool known = (inStandard ? fstat(STDIN_FILENO, &info) : stat(inPath, &info)) == 0;
    // Standard output appended to the input would be read back without end.
    if (known && IsSameFile(info, outStandard ? "/dev/stdout" : outPath)) {
        _lclose(in);
        LogLine("ERROR: output file is the input file: %s", inPath);
        RefreshLog(MainWindow);
        return 4;
    }
    // The text is written without a name and appears under outPath only when
    // it is complete. What is there now the caller has let the encode
    // replace; a folder cannot be. Standard output takes the text as it comes.
    struct stat there;
    const bool replace = !outStandard && lstat(outPath, &there) == 0;
    const HFILE out = outStandard                           ? GetStdHandle(STD_OUTPUT_HANDLE)
                      : replace && S_ISDIR(there.st_mode) ? HFILE_ERROR
                                                          : CreateOutputFile(outPath);
    if (out == HFILE_ERROR) {
        OutputCreateError = replace && S_ISDIR(there.st_mode) ? EISDIR : errno;
        _lclose(in);
        LogLine("Open for write failed. Outfile: %s", outPath);
        RefreshLog(MainWindow);
        return 4;
    }
    BusyFlag = 1;
    LogLine("Encoding %s as %s.", inPath, outPath);
    StartProgress(inPath, known && S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : -1);

    ENCODEOPTIONS options;
    options.name = name;
    options.mode = known && !inStandard ? FileMode(info) : 0600;
    options.writeTable = &Settings.WriteTable;
    options.writeSize = &Settings.WriteFileSize;
    options.backquote = &Settings.UseBackQuote;
    FILEREADER reader(in);
    FILESINK sink(out);
    JOBLISTENER listener;
    const ENCODERESULT encoded = EncodeText(reader, sink, options, listener);
    if (encoded.end == EncodeEnd::Stopped)
        return EncodeEnds(in, out, true, {std::string("Stopped by the user: ") + outPath + " not written."});
    if (encoded.end == EncodeEnd::ReadError)
        return EncodeEnds(in, out, true, {Reason("ERROR: could not read ", inPath, encoded.error)});
    char done[128];
    snprintf(done, sizeof done, "Encoding complete. %ld lines, %ld bytes.", encoded.lines, encoded.bytes);
    if (outStandard) {
        // Standard output has no name to publish: the text is there as it was
        // written, and the encode is done when the stream took all of it.
        if (_lclose(out) != 0 || encoded.end == EncodeEnd::WriteError)
            return EncodeEnds(in, HFILE_ERROR, true, {Reason("ERROR: could not write ", outPath,
                                                             encoded.error ? encoded.error : errno)});
        return EncodeEnds(in, HFILE_ERROR, false, {done});
    }
    // What a close would report counts as a failed write too.
    if (encoded.end == EncodeEnd::WriteError)
        return EncodeEnds(in, out, true, {Reason("ERROR: could not write ", outPath, encoded.error)});
    if (FlushOutputFile(out) != 0)
        return EncodeEnds(in, out, true, {Reason("ERROR: could not write ", outPath, errno)});

    std::string target = outPath;
    bool replaceTarget = replace;
    int published;
    while ((published = PublishOutputFile(out, target.c_str(), replaceTarget ? PUBLISH_REPLACE : PUBLISH_NOREPLACE))
               == HFILE_ERROR
           && errno == EEXIST) {
        // Another run, or a planted link, took the name meanwhile: it is
        // handled as a name that is there at the start.
        std::string chosen;
        if (!EncodeNameTaken || !EncodeNameTaken(target, &chosen))
            return EncodeEnds(in, out, true, {" ", "File exists: " + target + ". User chose to bypass."});
        if (known && IsSameFile(info, chosen.c_str()))
            return EncodeEnds(in, out, true, {"ERROR: output file is the input file: " + std::string(inPath)});
        target = chosen;
        replaceTarget = lstat(target.c_str(), &there) == 0;
    }
    if (published == HFILE_ERROR)
        return EncodeEnds(in, HFILE_ERROR, true, {Reason("ERROR: could not write ", target.c_str(), errno)});
    std::vector<std::string> lines;
    if (published == 1)
        lines.push_back(target + " could not be published atomically on its file system.");
    lines.push_back(done);
    return EncodeEnds(in, HFILE_ERROR, false, lines);
}
