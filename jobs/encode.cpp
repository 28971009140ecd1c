// Encoding one file: its checks, the encoder over the file and its text,
// and the text published under its name only when it is whole.
#include "jobs/encode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "log/messages.h"
#include "core/encoder.h"
#include "core/names.h"
#include "core/paths.h"
#include "jobs/input.h"
#include "jobs/naming.h"
#include "jobs/output.h"
#include "jobs/progress.h"
#include "jobs/tempfile.h"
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

// yEnc names the input's size before its data: an input whose size is not
// known (a pipe, a terminal) is first copied into a file without a name in
// the temporary folder ($TMPDIR, else /tmp), which is then encoded.
class SPOOL : public BYTEREADER {
public:
    SPOOL() : folder_(TemporaryFolder()) {}
    ~SPOOL()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    const std::string& Folder() const { return folder_; }
    long long Size() const { return size_; }

    // 0, or the errno of the create that failed.
    int Create()
    {
        fd_ = CreateUnnamedTemporary(".zoltwork-spool-");
        return fd_ < 0 ? errno : 0;
    }

    // 0, or the errno of the write that failed.
    int Append(const char* data, size_t count)
    {
        const int error = WriteWhole(fd_, data, count);
        if (error == 0)
            size_ += static_cast<long long>(count);
        return error;
    }

    int Rewind() { return lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno; }

    long Read(void* buffer, size_t count, int* error) override
    {
        ssize_t got;
        while ((got = read(fd_, buffer, count)) < 0 && errno == EINTR) {
        }
        if (got < 0)
            *error = errno;
        return static_cast<long>(got);
    }

private:
    std::string folder_;
    int fd_ = -1;
    long long size_ = 0;
};

enum class SpoolEnd { Done, ReadError, WriteError, Stopped };

// The whole input into the spool, a yield before every read; *error: the
// errno of a failed read or write.
SpoolEnd SpoolInput(BYTEREADER& input, SPOOL& spool, CODELISTENER& listener, int* error)
{
    if ((*error = spool.Create()) != 0)
        return SpoolEnd::WriteError;
    const size_t room = 1 << 20;
    const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(room);
    for (;;) {
        if (listener.Yield())
            return SpoolEnd::Stopped;
        const long got = input.Read(buffer.get(), room, error);
        if (got < 0)
            return SpoolEnd::ReadError;
        if (got == 0)
            break;
        if ((*error = spool.Append(buffer.get(), static_cast<size_t>(got))) != 0)
            return SpoolEnd::WriteError;
    }
    *error = spool.Rewind();
    return *error ? SpoolEnd::WriteError : SpoolEnd::Done;
}

// The bytes left to read of an input that is a regular file: its size less
// where standard input stands in it.
long long BytesLeft(const char* inPath, const struct stat& info)
{
    if (strcmp(inPath, "-") != 0)
        return info.st_size;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    return at > 0 && at <= info.st_size ? info.st_size - at : info.st_size;
}

ENCODERESULT EncodeAs(EncodeFormat format, BYTEREADER& reader, BYTESINK& sink, const ENCODEOPTIONS& options,
                      CODELISTENER& listener)
{
    switch (format) {
    case EncodeFormat::Base64: return EncodeBase64Text(reader, sink, options, listener);
    case EncodeFormat::Yenc: return EncodeYencText(reader, sink, options, listener);
    case EncodeFormat::Uu:
    case EncodeFormat::Xx: break;
    }
    return EncodeText(reader, sink, options, listener);
}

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

bool OpenEncodeInput(HOST& host, const char* inPath, HFILE opened, ENCODEINPUT* input)
{
    const bool standard = strcmp(inPath, "-") == 0;
    input->file = opened != HFILE_ERROR ? opened : standard ? GetStdHandle(STD_INPUT_HANDLE) : _lopen(inPath, OF_READ);
    if (input->file == HFILE_ERROR || GetFileType(input->file) == FILE_TYPE_UNKNOWN) {
        if (input->file != HFILE_ERROR)
            _lclose(input->file);
        Refused(host, Words("Open for binary read failed. Infile: %s", inPath),
                {FailureKind::UnreadableInput, inPath, 0, {}});
        return false;
    }
    input->known = GetFileStatus(input->file, &input->info);
    return true;
}

// The text's file, without a name until it is published; standard output
// for "-". Publishing would replace the input (under any name) by its own
// text, and standard output appended to the input would be read back
// without end. What is there now the caller has let the encode replace
// (*replace); a folder cannot be.
HFILE CreateEncodeText(HOST& host, const ENCODEINPUT& input, const char* inPath, const char* outPath, bool* replace,
                       OUTPUTPLACE& place)
{
    const bool outStandard = strcmp(outPath, "-") == 0;
    struct stat there;
    const bool taken = !outStandard && place.Aim(outPath) && place.Look(&there);
    if (input.known
        && (outStandard ? IsSameFile(input.info, "/dev/stdout") : taken && IsSameFileAt(input.info, place, there))) {
        if (outStandard) {
            const REFUSAL refusal = StandardOutputRefused(0, inPath);
            Refused(host, refusal.line, refusal.failure);
            return HFILE_ERROR;
        }
        const std::string reason = Words("output file is the input file: %s", inPath);
        Refused(host, Words("ERROR: %s", reason.c_str()), {FailureKind::Other, inPath, 0, reason});
        return HFILE_ERROR;
    }
    if (taken && IsStream(there)) {
        const REFUSAL refusal = NotARegularFile(outPath);
        Refused(host, refusal.line, refusal.failure);
        return HFILE_ERROR;
    }
    const HFILE out = CreateEncodedFile(outPath, place, taken ? &there : nullptr, replace);
    if (out == HFILE_ERROR) {
        const int error = errno;
        if (outStandard) {
            const REFUSAL refusal = StandardOutputRefused(error ? error : EBADF, inPath);
            Refused(host, refusal.line, refusal.failure);
        } else {
            Refused(host, Words("Open for write failed. Outfile: %s", outPath),
                    {FailureKind::CreateFailed, outPath, error, {}});
        }
    }
    return out;
}

// The parts of a text as files: each created without a name when its turn
// comes (its name asked about when taken), published when whole and logged.
class PARTFILES : public PARTSINKS {
public:
    PARTFILES(HOST& host, const ENCODEINPUT& input, const char* inPath, const std::string& setPath,
              EncodeFormat format, OUTPUTPLACE& place)
        : host_(host), input_(input), inPath_(inPath), setPath_(setPath), format_(format), place_(place)
    {
    }

    BYTESINK* Open(int part, int total) override
    {
        path_ = EncodedPartName(setPath_, EncodedExtension(format_), part, total);
        if (!ChooseInPlaceOfTaken(host_, format_, &path_))
            return nullptr;
        file_ = CreateEncodeText(host_, input_, inPath_, path_.c_str(), &replace_, place_);
        if (file_ == HFILE_ERROR)
            return nullptr;
        sink_.emplace(file_);
        return &*sink_;
    }

    bool Close(int part, int total, const ENCODERESULT& counts) override
    {
        if (FlushOutputFile(file_) != 0) {
            failure_ = Failed("ERROR: could not write %s: %s", path_, errno, FailureKind::WriteFailed);
            return false;
        }
        const ENCODEEND end =
            PublishText(host_, file_, path_, replace_, input_.known ? &input_.info : nullptr, inPath_,
                        Words("Part %d of %d written: %s, %ld lines, %ld bytes.", part, total, path_.c_str(),
                              counts.lines, counts.bytes),
                        format_, place_);
        if (end.published)
            file_ = HFILE_ERROR;
        if (end.failed) {
            failure_ = end;
            return false;
        }
        for (const std::string& line : end.lines)
            host_.Log(line);
        host_.Refresh();
        return true;
    }

    // The part being written when the encode ended, never published.
    HFILE Unpublished() const { return file_; }
    const std::string& Path() const { return path_; }
    // Why a part was refused, when that is not logged yet.
    const ENCODEEND& Failure() const { return failure_; }

private:
    HOST& host_;
    const ENCODEINPUT& input_;
    const char* inPath_;
    std::string setPath_;
    EncodeFormat format_;
    OUTPUTPLACE& place_;
    std::string path_;
    HFILE file_ = HFILE_ERROR;
    bool replace_ = false;
    std::optional<FILESINK> sink_;
    ENCODEEND failure_{true, {}, {}};
};

// The text in parts, of an input whose size options holds; every part
// published stays, whatever becomes of the next.
EncodeResult EncodeParts(const SETTINGS& settings, HOST& host, const ENCODEINPUT& input, const char* inPath,
                         const char* outPath, BYTEREADER& source, const ENCODEOPTIONS& options, PROGRESS& progress,
                         CODELISTENER& listener, OUTPUTPLACE& place)
{
    const EncodeFormat format = settings.Format;
    const PARTPLAN plan = PlanParts(format, options.size, settings.Parts, settings.PartLines);
    const std::string extension = EncodedExtension(format);
    Say(host, "Encoding %s as %d parts: %s to %s.", inPath, plan.total,
        EncodedPartName(outPath, extension, 1, plan.total).c_str(),
        EncodedPartName(outPath, extension, plan.total, plan.total).c_str());
    PARTFILES files(host, input, inPath, outPath, format, place);
    const ENCODERESULT encoded = format == EncodeFormat::Yenc
                                     ? EncodeYencParts(source, files, options, plan, listener)
                                     : EncodeTextParts(source, files, options, plan, listener);
    ENCODEEND end;
    switch (encoded.end) {
    case EncodeEnd::Done:
        end = {false,
               {Words("Encoding complete. %ld lines, %ld bytes in %d parts.", encoded.lines, encoded.bytes,
                      encoded.parts)},
               {}};
        break;
    case EncodeEnd::SizeChanged:
        end = {true,
               {Words("ERROR: the size of %s changed while it was encoded", inPath)},
               {FailureKind::Other, inPath, 0, Words("its size changed while it was encoded")}};
        break;
    case EncodeEnd::Stopped:
        end = {true, {Words("Stopped by the user: %s not written.", files.Path().c_str())}, {}};
        break;
    case EncodeEnd::ReadError:
        end = Failed("ERROR: could not read %s: %s", inPath, encoded.error, FailureKind::UnreadableInput);
        break;
    case EncodeEnd::WriteError:
        end = Failed("ERROR: could not write %s: %s", files.Path().c_str(), encoded.error, FailureKind::WriteFailed);
        break;
    case EncodeEnd::PartRefused:
        end = files.Failure();
        break;
    }
    if (end.failed && encoded.parts > 0)
        end.lines.push_back(
            Words("ERROR: the parts of %s are incomplete: %d of %d written", inPath, encoded.parts, plan.total));
    return EncodeEnds(host, progress, input.file, files.Unpublished(), end);
}

// A text that went into its folder after the folder moved is not where the
// user looks for it.
EncodeResult EndsInFolder(HOST& host, const HELDFOLDER& folder, EncodeResult result)
{
    if (!SayFolderMoved(host, folder))
        return result;
    host.Refresh();
    return EncodeResult::Failed;
}

}  // namespace

bool EncodesInParts(const SETTINGS& settings)
{
    return (settings.Parts > 0 || settings.PartLines > 0) && settings.Format != EncodeFormat::Base64;
}

EncodeResult EncodeFile(const SETTINGS& settings, HOST& host, const char* name, const char* inPath,
                        const char* outPath, HFILE opened)
{
    ENCODEINPUT input;
    if (!OpenEncodeInput(host, inPath, opened, &input))
        return EncodeResult::Failed;
    bool replace = false;
    const HFILE in = input.file;
    // The format is taken once: the whole text is of one format.
    const EncodeFormat format = settings.Format;
    const bool inParts = EncodesInParts(settings) && strcmp(outPath, "-") != 0;
    // The text's folder is held from here to its publish.
    const auto folder = std::make_shared<HELDFOLDER>();
    if (strcmp(outPath, "-") != 0)
        folder->Open(FolderOf(outPath));
    OUTPUTPLACE place;
    place.SetJobFolder(folder);
    HFILE out = HFILE_ERROR;
    if (!inParts && (out = CreateEncodeText(host, input, inPath, outPath, &replace, place)) == HFILE_ERROR) {
        _lclose(in);
        return EncodeResult::Failed;
    }
    Log.BusyFlag = 1;
    if (format == EncodeFormat::Base64 && (settings.Parts > 0 || settings.PartLines > 0))
        Say(host, "A base64 text is written whole: parts are for uu, xx and yEnc.");
    if (!inParts)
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
    options.xx = format == EncodeFormat::Xx;
    FILEREADER reader(in, progress);
    FILESINK sink(out);
    JOBLISTENER listener(host, inPath);
    BYTEREADER* source = &reader;
    SPOOL spool;
    // yEnc names the size before the data; parts are planned by it.
    const bool needsSize = format == EncodeFormat::Yenc || inParts;
    if (needsSize && sized) {
        options.size = BytesLeft(inPath, input.info);
    } else if (needsSize) {
        int error = 0;
        const SpoolEnd spooled = SpoolInput(reader, spool, listener, &error);
        if (spooled == SpoolEnd::Stopped)
            return EncodeEnds(host, progress, in, out,
                              {true, {Words("Stopped by the user: %s not written.", outPath)}, {}});
        if (spooled == SpoolEnd::ReadError)
            return EncodeEnds(host, progress, in, out,
                              Failed("ERROR: could not read %s: %s", inPath, error, FailureKind::UnreadableInput));
        if (spooled == SpoolEnd::WriteError)
            return EncodeEnds(host, progress, in, out,
                              Failed("ERROR: could not write %s: %s", spool.Folder(), error, FailureKind::WriteFailed));
        options.size = spool.Size();
        source = &spool;
    }
    if (inParts)
        return EndsInFolder(host, *folder,
                            EncodeParts(settings, host, input, inPath, outPath, *source, options, progress, listener,
                                        place));
    const ENCODERESULT encoded = EncodeAs(format, *source, sink, options, listener);
    if (encoded.end == EncodeEnd::SizeChanged) {
        return EncodeEnds(host, progress, in, out,
                          {true,
                           {Words("ERROR: the size of %s changed while it was encoded", inPath)},
                           {FailureKind::Other, inPath, 0, Words("its size changed while it was encoded")}});
    }
    if (encoded.end == EncodeEnd::Stopped)
        return EncodeEnds(host, progress, in, out,
                          {true, {Words("Stopped by the user: %s not written.", outPath)}, {}});
    if (encoded.end == EncodeEnd::ReadError)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not read %s: %s", inPath, encoded.error, FailureKind::UnreadableInput));
    const std::string done = Words("Encoding complete. %ld lines, %ld bytes.", encoded.lines, encoded.bytes);
    if (strcmp(outPath, "-") == 0) {
        // Standard output has no name to publish: the text is there as it was
        // written, and the encode is done when the stream took all of it.
        if (_lclose(out) != 0 || encoded.end == EncodeEnd::WriteError)
            return EncodeEnds(host, progress, in, HFILE_ERROR,
                              Failed("ERROR: could not write %s: %s", outPath, encoded.error ? encoded.error : errno,
                                     FailureKind::WriteFailed));
        return EncodeEnds(host, progress, in, HFILE_ERROR, {false, {done}, {}});
    }
    // What a close would report counts as a failed write too.
    if (encoded.end == EncodeEnd::WriteError)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not write %s: %s", outPath, encoded.error, FailureKind::WriteFailed));
    if (FlushOutputFile(out) != 0)
        return EncodeEnds(host, progress, in, out,
                          Failed("ERROR: could not write %s: %s", outPath, errno, FailureKind::WriteFailed));
    const ENCODEEND end =
        PublishText(host, out, outPath, replace, input.known ? &input.info : nullptr, inPath, done, format, place);
    return EndsInFolder(host, *folder, EncodeEnds(host, progress, in, end.published ? HFILE_ERROR : out, end));
}
