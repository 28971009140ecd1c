// CreateOutputFile, FlushOutputFile, PublishOutputFile and DiscardOutputFile:
// output files written without a name and named only when complete.
//
// The file is an O_TMPFILE in the target folder, linked into place through
// /proc/self/fd with AT_SYMLINK_FOLLOW, which needs no privilege. A file
// system without O_TMPFILE gets a hidden temporary name in the same folder
// instead, published by renameat2 with RENAME_NOREPLACE, or by link and
// unlink where that rename is missing. Where neither works, the name is taken
// with O_CREAT | O_EXCL | O_NOFOLLOW and the complete file renamed over it:
// never replacing a file of someone else and never writing through a link,
// though a killed run may then leave an empty file. Replacing, when the caller
// asks for it, is always one rename of a complete file.
//
// Publishing guards against a killed process, not a power cut: no fsync.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

struct OUTPUTFILE {
    std::string folder;  // where the file was made
    std::string hidden;  // its temporary name, "" for a file without a name
    bool stream = false;  // a device or FIFO written directly
};

// Handle h is slot h - 1, as for every file; only outputs have an entry.
std::vector<std::unique_ptr<OUTPUTFILE>> Outputs;

OUTPUTFILE* OutputOf(HFILE file)
{
    size_t slot = static_cast<size_t>(file) - 1;
    if (file <= 0 || slot >= Outputs.size())
        return nullptr;
    return Outputs[slot].get();
}

void Remember(HFILE file, std::unique_ptr<OUTPUTFILE> output)
{
    size_t slot = static_cast<size_t>(file) - 1;
    if (Outputs.size() <= slot)
        Outputs.resize(slot + 1);
    Outputs[slot] = std::move(output);
}

void Forget(HFILE file)
{
    if (OutputOf(file))
        Outputs[static_cast<size_t>(file) - 1].reset();
}

// A file-size limit must show as a failed write with EFBIG, not end the
// program before it can say so: set at every create, whatever changed it.
void IgnoreFileSizeSignal()
{
    signal(SIGXFSZ, SIG_IGN);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that no other run picks: twelve random hex digits.
std::string HiddenName(const std::string& folder)
{
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(seed >>= 3);
    }
    char text[13];
    for (int i = 0; i < 6; ++i)
        snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return (folder == "/" ? "" : folder) + "/.zoltwork-" + text + ".tmp";
}

// The errors of a file system that has no O_TMPFILE (older kernels say
// EISDIR, as for a folder opened for writing).
bool NoTmpfile(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// The errors of a file system that lacks the call, rather than refusing it.
bool NotSupported(int err)
{
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EPERM;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A new hidden file in folder; its name in *hidden.
int CreateHidden(const std::string& folder, std::string* hidden)
{
    for (int tries = 0; tries < 100; ++tries) {
        *hidden = HiddenName(folder);
        int fd = OpenRetrying(hidden->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A new output for path: without a name when unnamed is set and the file
// system can, otherwise under a hidden name.
HFILE MakeOutput(LPCSTR path, bool unnamed)
{
    IgnoreFileSizeSignal();
    if (!path || !*path) {
        errno = ENOENT;
        return HFILE_ERROR;
    }
    if (LeafOf(path).empty()) {
        errno = EISDIR;
        return HFILE_ERROR;
    }
    auto output = std::make_unique<OUTPUTFILE>();
    output->folder = FolderOf(path);
    struct stat info;
    int fd = -1;
    if (lstat(path, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        output->stream = true;
        fd = OpenRetrying(path, O_WRONLY | O_NOFOLLOW);
    } else {
        // Read and write: a file published elsewhere is copied out of it.
        fd = unnamed ? OpenRetrying(output->folder.c_str(), O_TMPFILE | O_RDWR) : -1;
        if (fd < 0 && (!unnamed || NoTmpfile(errno)))
            fd = CreateHidden(output->folder, &output->hidden);
    }
    if (fd < 0)
        return HFILE_ERROR;
    HFILE file = zplat::AdoptWriteDescriptor(fd);
    zplat::SetUnpublishedName(file, output->hidden);
    Remember(file, std::move(output));
    return file;
}

// Closes what publishing left open: HFILE_ERROR with errno when the close
// fails. Earlier write failures are the caller's to ask for before.
int CloseOutput(HFILE file)
{
    zplat::SetUnpublishedName(file, "");
    Forget(file);
    if (int err = zplat::CloseOnly(file)) {
        errno = err;
        return HFILE_ERROR;
    }
    return 0;
}

// Publishes by copying the bytes into a new output in path's folder, for a
// target on another file system or a file that cannot be linked.
int PublishByCopy(HFILE file, const std::string& path, UINT how, bool unnamed)
{
    zplat::FinishWriting(file);
    HFILE copy = MakeOutput(path.c_str(), unnamed);
    if (copy == HFILE_ERROR)
        return HFILE_ERROR;
    const int from = zplat::DescriptorOf(file);
    const int to = zplat::DescriptorOf(copy);
    loff_t at = 0;
    for (;;) {
        ssize_t n = copy_file_range(from, &at, to, nullptr, 1 << 30, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            char buffer[64 * 1024];
            while ((n = pread(from, buffer, sizeof buffer, at)) > 0) {
                at += n;
                if (_lwrite(copy, buffer, static_cast<UINT>(n)) != static_cast<UINT>(n))
                    break;
            }
            break;
        }
        if (n <= 0)
            break;
    }
    const int err = errno;
    if (FlushOutputFile(copy) != 0 || at != lseek(from, 0, SEEK_END)) {
        DiscardOutputFile(copy);
        errno = err ? err : EIO;
        return HFILE_ERROR;
    }
    int result = PublishOutputFile(copy, path.c_str(), how);
    if (result == HFILE_ERROR && errno == EEXIST) {
        DiscardOutputFile(copy);
        errno = EEXIST;
        return HFILE_ERROR;
    }
    DiscardOutputFile(file);
    return result;
}

// The file without a name under a new hidden name in folder.
bool LinkHidden(int fd, const std::string& folder, std::string* hidden)
{
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    for (int tries = 0; tries < 100; ++tries) {
        *hidden = HiddenName(folder);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, hidden->c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Publishes a file without a name; -1 with errno when it did not happen.
int PublishUnnamed(HFILE file, const std::string& path, UINT how)
{
    const int fd = zplat::DescriptorOf(file);
    if (how & PUBLISH_REPLACE) {
        std::string hidden;
        if (!LinkHidden(fd, FolderOf(path), &hidden))
            return -1;
        if (rename(hidden.c_str(), path.c_str()) != 0) {
            const int err = errno;
            unlink(hidden.c_str());
            errno = err;
            return -1;
        }
        return 0;
    }
    const std::string source = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return -1;
}

// Publishes a file under a hidden name; 0 or 1 as PublishOutputFile, -1 with
// errno when it did not happen.
int PublishHidden(const std::string& hidden, const std::string& path, UINT how)
{
    if (how & PUBLISH_REPLACE)
        return rename(hidden.c_str(), path.c_str()) == 0 ? 0 : -1;
    if (renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!NotSupported(errno))
        return -1;
    if (link(hidden.c_str(), path.c_str()) == 0) {
        unlink(hidden.c_str());
        return 0;
    }
    if (!NotSupported(errno))
        return -1;
    int claim = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (claim < 0)
        return -1;
    close(claim);
    if (rename(hidden.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(path.c_str());
        errno = err;
        return -1;
    }
    return 1;
}

}  // namespace

HFILE CreateOutputFile(LPCSTR path)
{
    return MakeOutput(path, true);
}

HFILE FlushOutputFile(HFILE file)
{
    // Also a standard output handle, which has no name to publish.
    const int fd = zplat::DescriptorOf(file);
    if (fd < 0) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    if (int err = zplat::FinishWriting(file)) {
        errno = err;
        return HFILE_ERROR;
    }
    // A network file system writes back at each close of a descriptor and
    // reports its failure there: a close of a copy asks before the name is
    // given.
    int copy = dup(fd);
    if (copy >= 0 && close(copy) != 0) {
        const int err = errno;
        // The failure stays with the file, as a failed write's does.
        zplat::NoteFileError(file, err);
        errno = err;
        return FLUSH_CLOSE_FAILED;
    }
    return 0;
}

int PublishOutputFile(HFILE file, LPCSTR path, UINT how)
{
    OUTPUTFILE* output = OutputOf(file);
    if (!output || !path || !*path) {
        errno = output ? ENOENT : EBADF;
        return HFILE_ERROR;
    }
    if (output->stream)
        return CloseOutput(file);
    zplat::FinishWriting(file);
    const std::string target = path;
    int result = output->hidden.empty() ? PublishUnnamed(file, target, how)
                                        : PublishHidden(output->hidden, target, how);
    if (result < 0) {
        const int err = errno;
        if (err == EEXIST) {
            errno = EEXIST;
            return HFILE_ERROR;
        }
        // Another file system, or a file system that cannot link a file
        // without a name (or no /proc): the bytes go over.
        if (err == EXDEV || output->hidden.empty())
            return PublishByCopy(file, target, how, err == EXDEV);
        DiscardOutputFile(file);
        errno = err;
        return HFILE_ERROR;
    }
    if (CloseOutput(file) != 0)
        return PUBLISHED_CLOSE_FAILED;
    return result;
}

BOOL SetOutputFileMode(HFILE file, UINT mode)
{
    const int fd = zplat::DescriptorOf(file);
    if (fd < 0) {
        errno = EBADF;
        return FALSE;
    }
    // The program is single-threaded where files are created, so reading
    // the umask by setting it back is safe.
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(fd, static_cast<mode_t>(mode & 0777) & ~mask) == 0;
}

void DiscardOutputFile(HFILE file)
{
    Forget(file);
    const int err = errno;
    _lclose(file);
    errno = err;
}
