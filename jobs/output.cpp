// Every output file of a job comes into being here: created without a name,
// checked against the input it must never be, and published under its name
// only when it is whole, replacing what is there only when the user chose
// that. A name taken meanwhile is asked about again.
#include "jobs/output.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/sum.h"
#include "log/messages.h"
#include "jobs/naming.h"
#include "jobs/paths.h"

int DecodeToStandardOutput = 0;
int DecodeTestOnly = 0;

namespace {

// The name a partial file takes beside a file the user chose to replace,
// which stays: NAME.partial, or with a number when that is taken too.
std::string PartialName(const std::string& outputPath, int attempt)
{
    if (attempt == 0)
        return outputPath + ".partial";
    return outputPath + ".partial." + std::to_string(attempt + 1);
}

}  // namespace

std::string CloseFailedReason(const std::string& path, int error)
{
    return Words("%s was written but closing it failed: %s; it may be incomplete", path.c_str(), strerror(error));
}

void SayCloseFailed(HOST& host, const std::string& path, int error)
{
    const std::string reason = CloseFailedReason(path, error);
    Say(host, "ERROR: %s", reason.c_str());
    host.Report({FailureKind::WriteFailed, path, error, reason});
}

bool OutputFolderUsable(const SETTINGS& settings, HOST& host)
{
    if (settings.OutDir.empty() || !settings.OutPath.empty() || DecodeToStandardOutput || DecodeTestOnly)
        return true;
    std::string folder = settings.OutDir;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat info;
    int error = stat(folder.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (error == 0)
        return true;
    Say(host, "ERROR: output directory %s: %s", folder.c_str(), strerror(error));
    host.Report({FailureKind::CreateFailed, folder, error, Words("output directory %s: %s", folder.c_str(), strerror(error))});
    host.Refresh();
    return false;
}

bool IsSameFile(const struct stat& input, const char* path)
{
    struct stat named;
    return stat(path, &named) == 0 && input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

bool IsSameFileAt(const struct stat& input, const OUTPUTPLACE& place, const struct stat& there)
{
    struct stat named = there;
    // A link to the input counts as the input.
    if (S_ISLNK(there.st_mode) && !place.Look(&named, true))
        return false;
    return input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

bool IsStream(const struct stat& there)
{
    return S_ISCHR(there.st_mode) || S_ISBLK(there.st_mode) || S_ISFIFO(there.st_mode) || S_ISSOCK(there.st_mode);
}

// The section's output, without a name until it is published; for -o -
// standard output. The one place where a section's output comes into being.
// Never for the input being read (a begin name equal to the input's, or the
// input chosen in the save dialog), and never at a folder: each counts as a
// create that failed. A link under the name is never written through: the
// file is made in the folder and, when the user chose to replace what is
// there, its publish replaces the link itself.
HFILE CreateDecodedFile(INPUTSTREAM* input, const OUTPUTPLACE& place, const struct stat* there)
{
    if (DecodeToStandardOutput) {
        // Standard output appended to the input would be read back.
        if (IsInputStreamFile(input, "/dev/stdout")) {
            errno = 0;
            return HFILE_ERROR;
        }
        return GetStdHandle(STD_OUTPUT_HANDLE);
    }
    if (DecodeTestOnly)
        return CreateNullFile();
    if (there && S_ISDIR(there->st_mode)) {
        errno = EISDIR;
        return HFILE_ERROR;
    }
    if (there && IsSameFileAt(InputStreamIdentity(input), place, *there)) {
        errno = 0;
        return HFILE_ERROR;
    }
    return CreateOutputFileIn(place.Folder(), place.Name().c_str());
}

REFUSAL NotARegularFile(const std::string& path)
{
    return {Words("ERROR: %s is not a regular file", path.c_str()),
            {FailureKind::Other, path, 0, Words("not a regular file")}};
}

REFUSAL StandardOutputRefused(int error, const std::string& inputPath)
{
    if (error == 0)
        return {Words("ERROR: standard output is the input file: %s", inputPath.c_str()),
                {FailureKind::Other, "standard output", 0, Words("it is the input file")}};
    return {Words("ERROR: cannot write to standard output: %s", strerror(error)),
            {FailureKind::CreateFailed, "standard output", error, {}}};
}

bool SayFolderMoved(HOST& host, const HELDFOLDER& folder)
{
    if (folder.LastWritten().empty())
        return false;
    bool moved = false;
    const std::string where = folder.Whereabouts(folder.LastWritten(), &moved);
    if (!moved)
        return false;
    const std::string named = PickerFolder(folder.Path().empty() ? CurrentDirectory() : folder.Path());
    const std::string now = PickerFolder(FolderOf(where));
    Say(host, "ERROR: the output folder %s was moved while the job ran; its files are in %s", named.c_str(),
        now.c_str());
    host.Report({FailureKind::Other, named, 0,
                 Words("the output folder was moved while the job ran; its files are in %s", now.c_str())});
    host.Written(where);
    return true;
}

void NoteWritten(HOST& host, OUTPUTPLACE& place)
{
    host.Written(place.Held()->Absolute() + place.Name());
    place.Held()->NoteWritten(place.Name());
    if (place.Elsewhere())
        SayFolderMoved(host, *place.Held());
}

// Gives the decoded file its name. A complete file goes under outputPath,
// replacing what is there only when the user chose that. A partial file goes
// there too when the name is free; beside a file the user chose to replace it
// goes under NAME.partial, and the old file stays. A name that was taken
// while the section ran is handled as an existing file is at the start: the
// save dialog is offered, and a cancel passes the data over.
Published PublishDecodedFile(HOST& host, HFILE output, std::string* outputPath, bool replace, bool partial,
                             bool writeFailed, const struct stat& input, SAVECHOICE* choice, OUTPUTPLACE& place)
{
    auto notWritten = [&host](const std::string& path, int error) {
        Say(host, "ERROR: could not write %s: %s", path.c_str(), strerror(error));
        host.Report({FailureKind::WriteFailed, path, error, {}});
    };
    // Standard output has no name: the bytes are there as they were written.
    // writeFailed says a write failure was reported already. A test keeps
    // nothing to name.
    if (DecodeToStandardOutput || DecodeTestOnly) {
        if (_lclose(output) != 0 && !writeFailed) {
            notWritten(*outputPath, errno);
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
        const std::string leaf = beside ? PartialName(place.Name(), attempt) : place.Name();
        const int result = PublishOutputFileIn(output, place.Folder(), leaf.c_str(),
                                               replace && !partial ? PUBLISH_REPLACE : PUBLISH_NOREPLACE);
        if (result == PUBLISHED_CLOSE_FAILED) {
            const int error = errno;
            *outputPath = target;
            place.Aim(target);
            NoteWritten(host, place);
            SayCloseFailed(host, target, error);
            return Published::Partial;
        }
        if (result != HFILE_ERROR) {
            if (result == 1)
                Say(host, "%s could not be published atomically on its file system.", target.c_str());
            if (beside) {
                const std::string kept =
                    Words("%s kept; the partial data is in %s", outputPath->c_str(), target.c_str());
                Say(host, "ERROR: %s", kept.c_str());
                host.Report({FailureKind::Damaged, *outputPath, 0, kept});
            }
            *outputPath = target;
            place.Aim(target);
            NoteWritten(host, place);
            return partial ? Published::Partial : Published::Whole;
        }
        if (errno != EEXIST) {
            // A close that fails again after a failed write says nothing new.
            if (!writeFailed)
                notWritten(target, errno);
            return Published::NotWritten;
        }
        place.Held()->NoteTaken(leaf);
        if (beside && attempt < 99) {
            ++attempt;
            continue;
        }
        struct stat there;
        bool taken = false;
        const bool asked = host.Ask({Question::NameTakenMeanwhile, target, choice});
        if (asked && !place.Aim(choice->fileField)) {
            const int error = errno;
            DiscardOutputFile(output);
            notWritten(choice->fileField, error);
            return Published::NotWritten;
        }
        if (!asked || ((taken = place.Look(&there)) && IsSameFileAt(input, place, there))) {
            DiscardOutputFile(output);
            Say(host, " ");
            Say(host, "File exists: %s. User chose to bypass.", target.c_str());
            host.Report({FailureKind::PassedOver, target, 0, {}});
            return Published::NotWritten;
        }
        *outputPath = choice->fileField;
        target = *outputPath;
        replace = taken;
        attempt = 0;
    }
}

HFILE CreateEncodedFile(const char* outPath, const OUTPUTPLACE& place, const struct stat* there, bool* replace)
{
    if (std::strcmp(outPath, "-") == 0) {
        *replace = false;
        return GetStdHandle(STD_OUTPUT_HANDLE);
    }
    *replace = there != nullptr;
    if (there && S_ISDIR(there->st_mode)) {
        errno = EISDIR;
        return HFILE_ERROR;
    }
    if (!place.Held()->IsOpen()) {
        errno = place.Held()->Error();
        return HFILE_ERROR;
    }
    return CreateOutputFileIn(place.Folder(), place.Name().c_str());
}

ENCODEEND Failed(const char* format, const std::string& path, int error, FailureKind kind)
{
    const int err = error ? error : EIO;
    return {true, {Words(format, path.c_str(), strerror(err))}, {kind, path, err, {}}};
}

// Gives the complete text its name; a name taken meanwhile (another run, a
// planted link) is handled as a name that is there at the start is.
ENCODEEND PublishText(HOST& host, HFILE out, const std::string& outPath, bool replace, const struct stat* input,
                      const std::string& inPath, const std::string& done, EncodeFormat format, OUTPUTPLACE& place)
{
    std::string target = outPath;
    int published;
    while ((published = PublishOutputFileIn(out, place.Folder(), place.Name().c_str(),
                                            replace ? PUBLISH_REPLACE : PUBLISH_NOREPLACE))
               == HFILE_ERROR
           && errno == EEXIST) {
        SAVECHOICE choice = EncodedChoice(target, format);
        if (!host.Ask({Question::NameTakenMeanwhile, target, &choice}))
            return {true, {" ", Words("File exists: %s. User chose to bypass.", target.c_str())},
                    {FailureKind::PassedOver, target, 0, {}}};
        if (!place.Aim(choice.fileField)) {
            ENCODEEND end = Failed("ERROR: could not write %s: %s", choice.fileField, errno, FailureKind::WriteFailed);
            DiscardOutputFile(out);
            end.published = true;
            return end;
        }
        struct stat there;
        replace = place.Look(&there);
        if (input && replace && IsSameFileAt(*input, place, there))
            return {true, {Words("ERROR: output file is the input file: %s", inPath.c_str())},
                    {FailureKind::Other, inPath, 0, Words("output file is the input file: %s", inPath.c_str())}};
        target = choice.fileField;
    }
    ENCODEEND end;
    if (published == PUBLISHED_CLOSE_FAILED) {
        const int error = errno;
        NoteWritten(host, place);
        const std::string reason = CloseFailedReason(target, error);
        return {true, {Words("ERROR: %s", reason.c_str())}, {FailureKind::WriteFailed, target, error, reason}, true};
    }
    if (published == HFILE_ERROR) {
        end = Failed("ERROR: could not write %s: %s", target, errno, FailureKind::WriteFailed);
        end.published = true;
        return end;
    }
    end.published = true;
    NoteWritten(host, place);
    if (published == 1)
        end.lines.push_back(Words("%s could not be published atomically on its file system.", target.c_str()));
    end.lines.push_back(done);
    return end;
}

int FILESINK::Write(const void* data, size_t count)
{
    if (_lwrite(file_, data, static_cast<UINT>(count)) < static_cast<UINT>(count))
        return errno ? errno : EIO;
    return 0;
}

unsigned char* FILESINK::Room(size_t* count)
{
    void* room;
    *count = _lwriteroom(file_, &room);
    return static_cast<unsigned char*>(room);
}

void FILESINK::Taken(size_t count)
{
    _lwritten(file_, static_cast<UINT>(count));
}

WRITTENSUM::WRITTENSUM(HFILE file) : file_(file), watching_(_lwatch(file, Add, this) != FALSE) {}

WRITTENSUM::~WRITTENSUM()
{
    if (watching_)
        _lwatch(file_, nullptr, nullptr);
}

uint16_t WRITTENSUM::Take()
{
    if (watching_) {
        _lwatched(file_);
        _lwatch(file_, nullptr, nullptr);
    }
    watching_ = false;
    return sum_;
}

void WRITTENSUM::Add(void* context, const void* data, UINT count)
{
    WRITTENSUM& self = *static_cast<WRITTENSUM*>(context);
    self.sum_ = RotatingSum(self.sum_, static_cast<const unsigned char*>(data), count);
}
