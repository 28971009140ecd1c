// CreateOutputFile, FlushOutputFile, PublishOutputFile and DiscardOutputFile:
// output files written without a name and named only when complete.
//
// The file is an O_TMPFILE in the target folder, linked into place by its
// descriptor (AT_EMPTY_PATH) where the process may, else through
// /proc/self/fd with AT_SYMLINK_FOLLOW, which needs no privilege. A file
// system without O_TMPFILE gets a hidden temporary name in the same folder
// instead, published by renameat2 with RENAME_NOREPLACE, or by link and
// unlink where that rename is missing. Where neither works, the name is taken
// with O_CREAT | O_EXCL | O_NOFOLLOW and the complete file renamed over it:
// never replacing a file of someone else and never writing through a link,
// though a killed run may then leave an empty file. Replacing, when the caller
// asks for it, is always one rename of a complete file.
//
// Every name is looked up, created and published relative to a folder held
// open (OUTPUTFOLDER): a job's held from its start, or one opened for a
// path given to the calls that take paths.
//
// Publishing guards against a killed process, not a power cut: no fsync.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

// The descriptor of a folder held, shared by the handle and every file
// created in it, so that a file outlives the handle it was made through.
struct HELD {
    int fd = -1;
    // Whether a close of a file made here can report a failure: 1 or 0 once
    // the first file's flush asked its file system, -1 before.
    std::atomic<int> closeReports{-1};
    ~HELD()
    {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

struct OUTPUTFOLDER {
    std::shared_ptr<HELD> held;
};

namespace {

struct OUTPUTFILE {
    std::shared_ptr<HELD> folder;  // where the file was made
    std::string hidden;  // its temporary name there, "" for a file without a name
    bool stream = false;  // a device or FIFO written directly
};

// Handle h is slot h - 1, as for every file; only outputs have an entry.
// Decode workers create outputs on threads of their own: the table is
// locked, the record of one file is used by one thread at a time.
std::vector<std::unique_ptr<OUTPUTFILE>> Outputs;
std::mutex OutputsLock;

OUTPUTFILE* OutputOf(HFILE file)
{
    size_t slot = static_cast<size_t>(file) - 1;
    std::lock_guard<std::mutex> guard(OutputsLock);
    if (file <= 0 || slot >= Outputs.size())
        return nullptr;
    return Outputs[slot].get();
}

void Remember(HFILE file, std::unique_ptr<OUTPUTFILE> output)
{
    size_t slot = static_cast<size_t>(file) - 1;
    std::lock_guard<std::mutex> guard(OutputsLock);
    if (Outputs.size() <= slot)
        Outputs.resize(slot + 1);
    Outputs[slot] = std::move(output);
}

void Forget(HFILE file)
{
    std::unique_ptr<OUTPUTFILE> gone;
    size_t slot = static_cast<size_t>(file) - 1;
    std::lock_guard<std::mutex> guard(OutputsLock);
    if (file > 0 && slot < Outputs.size())
        gone = std::move(Outputs[slot]);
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
std::string HiddenName()
{
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(seed >>= 3);
    }
    char text[13];
    for (int i = 0; i < 6; ++i)
        snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(".zoltwork-") + text + ".tmp";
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

int OpenRetrying(int folder, const char* name, int flags, mode_t mode = 0666)
{
    int fd;
    do
        fd = openat(folder, name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A new hidden file in folder; its name in *hidden.
int CreateHidden(int folder, std::string* hidden)
{
    for (int tries = 0; tries < 100; ++tries) {
        *hidden = HiddenName();
        int fd = OpenRetrying(folder, hidden->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder of a path given to the calls that take paths, followed as the
// path's lookup would follow it.
std::shared_ptr<HELD> HoldFolderOf(const std::string& path)
{
    auto held = std::make_shared<HELD>();
    held->fd = OpenRetrying(AT_FDCWD, FolderOf(path).c_str(), O_PATH | O_DIRECTORY);
    return held->fd < 0 ? nullptr : held;
}

// A new output named name in folder: without a name when unnamed is set and
// the file system can, otherwise under a hidden name. A stream is written
// directly (only for the calls that take paths).
HFILE MakeOutput(const std::shared_ptr<HELD>& folder, const std::string& name, bool unnamed, bool stream)
{
    auto output = std::make_unique<OUTPUTFILE>();
    output->folder = folder;
    output->stream = stream;
    int fd = -1;
    if (stream) {
        fd = OpenRetrying(folder->fd, name.c_str(), O_WRONLY | O_NOFOLLOW);
    } else {
        // Read and write: a file published elsewhere is copied out of it.
        fd = unnamed ? OpenRetrying(folder->fd, ".", O_TMPFILE | O_RDWR) : -1;
        if (fd < 0 && (!unnamed || NoTmpfile(errno)))
            fd = CreateHidden(folder->fd, &output->hidden);
    }
    if (fd < 0)
        return HFILE_ERROR;
    HFILE file = zplat::AdoptWriteDescriptor(fd);
    if (!output->hidden.empty())
        zplat::SetUnpublishedName(file, [folder, hidden = output->hidden] { unlinkat(folder->fd, hidden.c_str(), 0); });
    Remember(file, std::move(output));
    return file;
}

// A name a file can be created under in a folder: not empty, no '/' in it.
bool UsableLeaf(LPCSTR name)
{
    // An empty name is the folder itself.
    if (!name || !*name || std::strchr(name, '/')) {
        errno = name && *name ? ENOENT : EISDIR;
        return false;
    }
    return true;
}

// Closes what publishing left open: HFILE_ERROR with errno when the close
// fails. Earlier write failures are the caller's to ask for before.
int CloseOutput(HFILE file)
{
    zplat::SetUnpublishedName(file, nullptr);
    Forget(file);
    if (int err = zplat::CloseOnly(file)) {
        errno = err;
        return HFILE_ERROR;
    }
    return 0;
}

int Publish(HFILE file, const std::shared_ptr<HELD>& folder, const std::string& name, UINT how);

// Publishes by copying the bytes into a new output in the target folder,
// for a target on another file system or a file that cannot be linked.
int PublishByCopy(HFILE file, const std::shared_ptr<HELD>& folder, const std::string& name, UINT how, bool unnamed)
{
    zplat::FinishWriting(file);
    HFILE copy = MakeOutput(folder, name, unnamed, false);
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
    int result = Publish(copy, folder, name, how);
    if (result == HFILE_ERROR && errno == EEXIST) {
        DiscardOutputFile(copy);
        errno = EEXIST;
        return HFILE_ERROR;
    }
    DiscardOutputFile(file);
    return result;
}

// Links the file without a name under name in folder. Without privilege
// only the link through /proc is allowed; once refused, the direct one is
// not tried again.
bool LinkUnnamed(int fd, int folder, const char* name)
{
    static std::atomic<bool> emptyPathRefused{false};
    if (!emptyPathRefused) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
        emptyPathRefused = true;
    }
    char source[32];
    snprintf(source, sizeof source, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, source, folder, name, AT_SYMLINK_FOLLOW) == 0;
}

// The file without a name under a new hidden name in folder.
bool LinkHidden(int fd, int folder, std::string* hidden)
{
    for (int tries = 0; tries < 100; ++tries) {
        *hidden = HiddenName();
        if (LinkUnnamed(fd, folder, hidden->c_str()))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Publishes a file without a name; -1 with errno when it did not happen.
int PublishUnnamed(HFILE file, int folder, const std::string& name, UINT how)
{
    const int fd = zplat::DescriptorOf(file);
    if (how & PUBLISH_REPLACE) {
        std::string hidden;
        if (!LinkHidden(fd, folder, &hidden))
            return -1;
        if (renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
            const int err = errno;
            unlinkat(folder, hidden.c_str(), 0);
            errno = err;
            return -1;
        }
        return 0;
    }
    return LinkUnnamed(fd, folder, name.c_str()) ? 0 : -1;
}

// Publishes a file under a hidden name in from; 0 or 1 as PublishOutputFile,
// -1 with errno when it did not happen.
int PublishHidden(int from, const std::string& hidden, int folder, const std::string& name, UINT how)
{
    const char* source = hidden.c_str();
    const char* target = name.c_str();
    if (how & PUBLISH_REPLACE)
        return renameat(from, source, folder, target) == 0 ? 0 : -1;
    if (renameat2(from, source, folder, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (!NotSupported(errno))
        return -1;
    if (linkat(from, source, folder, target, 0) == 0) {
        unlinkat(from, source, 0);
        return 0;
    }
    if (!NotSupported(errno))
        return -1;
    int claim = OpenRetrying(folder, target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (claim < 0)
        return -1;
    close(claim);
    if (renameat(from, source, folder, target) != 0) {
        const int err = errno;
        unlinkat(folder, target, 0);
        errno = err;
        return -1;
    }
    return 1;
}

int Publish(HFILE file, const std::shared_ptr<HELD>& folder, const std::string& name, UINT how)
{
    OUTPUTFILE* output = OutputOf(file);
    if (!output) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    if (output->stream)
        return CloseOutput(file);
    if (!folder) {
        const int err = errno;
        DiscardOutputFile(file);
        errno = err;
        return HFILE_ERROR;
    }
    zplat::FinishWriting(file);
    int result = output->hidden.empty() ? PublishUnnamed(file, folder->fd, name, how)
                                        : PublishHidden(output->folder->fd, output->hidden, folder->fd, name, how);
    if (result < 0) {
        const int err = errno;
        if (err == EEXIST) {
            errno = EEXIST;
            return HFILE_ERROR;
        }
        // Another file system, or a file system that cannot link a file
        // without a name (or no /proc): the bytes go over.
        if (err == EXDEV || output->hidden.empty())
            return PublishByCopy(file, folder, name, how, err == EXDEV);
        DiscardOutputFile(file);
        errno = err;
        return HFILE_ERROR;
    }
    if (CloseOutput(file) != 0)
        return PUBLISHED_CLOSE_FAILED;
    return result;
}

// A file-size limit must show as a failed write with EFBIG, not end the
// program before it can say so: set for every job, whatever changed it.
void IgnoreFileSizeSignal()
{
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

HFOLDER OpenOutputFolder(LPCSTR path)
{
    IgnoreFileSizeSignal();
    std::string named = path && *path ? path : ".";
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    auto held = std::make_shared<HELD>();
    held->fd = OpenRetrying(AT_FDCWD, named.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    // O_PATH opens a link itself, which then is no folder: the user named it.
    if (held->fd < 0 && (errno == ENOTDIR || errno == ELOOP))
        held->fd = OpenRetrying(AT_FDCWD, named.c_str(), O_PATH | O_DIRECTORY);
    if (held->fd < 0)
        return nullptr;
    return new OUTPUTFOLDER{std::move(held)};
}

void CloseOutputFolder(HFOLDER folder)
{
    delete folder;
}

UINT GetOutputFolderPath(HFOLDER folder, LPSTR buffer, UINT size)
{
    if (!folder || !buffer || size == 0)
        return 0;
    char source[32];
    snprintf(source, sizeof source, "/proc/self/fd/%d", folder->held->fd);
    const ssize_t length = readlink(source, buffer, size);
    if (length <= 0 || static_cast<UINT>(length) >= size || buffer[0] != '/')
        return 0;
    buffer[length] = '\0';
    // A removed folder is still held, but has no path.
    static const char removed[] = " (deleted)";
    if (length >= static_cast<ssize_t>(sizeof removed - 1)
        && std::strcmp(buffer + length - (sizeof removed - 1), removed) == 0)
        return 0;
    return static_cast<UINT>(length);
}

BOOL EnumOutputFolder(HFOLDER folder, FOLDERNAMEPROC proc, void* data)
{
    if (!folder || !proc) {
        errno = EBADF;
        return FALSE;
    }
    const int fd = OpenRetrying(folder->held->fd, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return FALSE;
    // File systems that tell every two spellings apart, unless a folder
    // folds case (ext4 and tmpfs can, folder by folder).
    struct statfs system;
    int flags = 0;
    const bool exact = fstatfs(fd, &system) == 0
                       && (system.f_type == TMPFS_MAGIC || system.f_type == EXT4_SUPER_MAGIC
                           || system.f_type == XFS_SUPER_MAGIC || system.f_type == BTRFS_SUPER_MAGIC)
                       && (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_CASEFOLD_FL));
    DIR* listing = exact ? fdopendir(fd) : nullptr;
    if (!listing) {
        close(fd);
        errno = EOPNOTSUPP;
        return FALSE;
    }
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0
            && !proc(entry->d_name, data))
            break;
        errno = 0;
    }
    const int err = errno;
    closedir(listing);
    errno = err;
    return err == 0;
}

BOOL GetOutputNameInfo(HFOLDER folder, LPCSTR name, BOOL follow, struct stat* info)
{
    if (!folder) {
        errno = EBADF;
        return FALSE;
    }
    if (!UsableLeaf(name))
        return FALSE;
    return fstatat(folder->held->fd, name, info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

HFILE CreateOutputFileIn(HFOLDER folder, LPCSTR name)
{
    if (!folder) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    if (!UsableLeaf(name))
        return HFILE_ERROR;
    return MakeOutput(folder->held, name, true, false);
}

int PublishOutputFileIn(HFILE file, HFOLDER folder, LPCSTR name, UINT how)
{
    if (!OutputOf(file)) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    if (!folder || !UsableLeaf(name)) {
        if (!folder)
            errno = EBADF;
        return HFILE_ERROR;
    }
    return Publish(file, folder->held, name, how);
}

HFILE CreateOutputFile(LPCSTR path)
{
    IgnoreFileSizeSignal();
    if (!path || !*path) {
        errno = ENOENT;
        return HFILE_ERROR;
    }
    const std::string leaf = LeafOf(path);
    if (leaf.empty()) {
        errno = EISDIR;
        return HFILE_ERROR;
    }
    const std::shared_ptr<HELD> folder = HoldFolderOf(path);
    if (!folder)
        return HFILE_ERROR;
    struct stat info;
    const bool stream = lstat(path, &info) == 0
                        && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
    return MakeOutput(folder, leaf, true, stream);
}

namespace {

bool CloseMayReport(HFILE file, int fd)
{
    OUTPUTFILE* output = OutputOf(file);
    HELD* folder = output ? output->folder.get() : nullptr;
    if (folder) {
        const int known = folder->closeReports.load(std::memory_order_relaxed);
        if (known >= 0)
            return known != 0;
    }
    struct statfs system;
    const bool quiet = fstatfs(fd, &system) == 0
                       && (system.f_type == TMPFS_MAGIC || system.f_type == EXT4_SUPER_MAGIC
                           || system.f_type == XFS_SUPER_MAGIC);
    if (folder)
        folder->closeReports.store(quiet ? 0 : 1, std::memory_order_relaxed);
    return !quiet;
}

}  // namespace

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
    // given. Local file systems that write back later report nothing at a
    // close, which saves two calls a file.
    if (!CloseMayReport(file, fd))
        return 0;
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
    return Publish(file, HoldFolderOf(path), LeafOf(path), how);
}

BOOL SetOutputFileMode(HFILE file, UINT mode)
{
    const int fd = zplat::DescriptorOf(file);
    if (fd < 0) {
        errno = EBADF;
        return FALSE;
    }
    // Modes are set on the main thread alone (decode workers leave the
    // publish to it), so reading the umask by setting it back is safe.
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
