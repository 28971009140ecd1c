// The fault shim (see faultshim.h).
#include "faultshim.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <linux/magic.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Stands in front of the C library's file calls and makes chosen ones fail, stop short or set off
// an event, then hands the rest to the real functions. Rules come from ZOLT_FAULTS when first
// needed, or from zolt_faults_set. The open calls record a path for each descriptor; read, write,
// close and the fstatfs calls find their rules through that record, while renames and links are
// matched by their new name. One mutex guards the rules, the records and the loaded flag.
enum class Op { Read, Write, Close, Tmpfile, Renameat2, Link, Plant, Kill };

// One fault or event. It applies to paths that contain text anywhere, and after is the number of
// bytes let through before a read or write fails.
struct Rule {
    Op op;
    std::string text;
    long long after = 0;
    int err = EIO;
    std::string path;    // plant: the name to take
    std::string target;  // plant: a link to this instead of a file
    bool done = false;
};

// What is known of an open descriptor. The counts are bytes moved through it, not a file position,
// so seeking does not change them.
struct Tracked {
    std::string path;
    bool writing = false;
    long long readDone = 0;
    long long writeDone = 0;
};

// This and the two tables below are built on first use, so a call intercepted before this file's
// own globals are set up still finds them ready.
std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<Rule>& Rules()
{
    static std::vector<Rule> rules;
    return rules;
}

std::unordered_map<int, Tracked>& Files()
{
    static std::unordered_map<int, Tracked> files;
    return files;
}

bool Loaded = false;

int ErrorNamed(const std::string& name)
{
    static const std::pair<const char*, int> names[] = {
        {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EFBIG", EFBIG},           {"EINVAL", EINVAL},
        {"EPERM", EPERM},   {"EXDEV", EXDEV},   {"EOPNOTSUPP", EOPNOTSUPP}, {"EACCES", EACCES},
    };
    for (const auto& [text, value] : names)
        if (name == text)
            return value;
    // Other names are taken as numbers: 28 gives 28, and a word that is no number gives 0, which
    // callers treat as no fault.
    return atoi(name.c_str());
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        // At the last part the count wraps to a huge value and substr stops at the end of the
        // text. Empty parts are kept, so a::b gives three.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Caller holds the lock.
void Parse(const char* text)
{
    Rules().clear();
    // Files already open stay tracked, but their counts restart, so the limits of the new rules
    // are measured from now.
    for (auto& [fd, file] : Files())
        file.readDone = file.writeDone = 0;
    if (!text)
        return;
    for (const std::string& item : Split(text, ';')) {
        // Since ';' and ':' separate items and fields, a path in a rule can contain neither.
        std::vector<std::string> f = Split(item, ':');
        if (f.size() < 2 || (f.size() < 3 && f[0] != "kill"))
            continue;
        Rule rule;
        const std::string& op = f[0];
        rule.text = f[1];
        // For example, write:out.bin:100:ENOSPC lets 100 bytes through and then fails with ENOSPC.
        // With fewer than four fields the item matches no branch and is dropped.
        if ((op == "read" || op == "write") && f.size() >= 4) {
            rule.op = op == "read" ? Op::Read : Op::Write;
            rule.after = atoll(f[2].c_str());
            rule.err = ErrorNamed(f[3]);
        } else if (op == "plant") {
            rule.op = Op::Plant;
            rule.path = f[2];
            rule.target = f.size() >= 4 ? f[3] : "";
        } else if (op == "kill") {
            rule.op = Op::Kill;
        } else if (op == "close" || op == "tmpfile" || op == "renameat2" || op == "link") {
            rule.op = op == "close" ? Op::Close : op == "tmpfile" ? Op::Tmpfile
                      : op == "renameat2" ? Op::Renameat2 : Op::Link;
            rule.err = ErrorNamed(f[2]);
        } else {
            continue;
        }
        Rules().push_back(rule);
    }
}

// Caller holds the lock.
void LoadOnce()
{
    // The environment is read once at most, and not at all if zolt_faults_set came first, since
    // that sets the flag too.
    if (!Loaded) {
        Loaded = true;
        Parse(getenv("ZOLT_FAULTS"));
    }
}

// The first matching rule in list order wins, and an empty text matches every path. The result
// points into Rules(), so it may be used only while the lock is held.
const Rule* Find(Op op, const std::string& path)
{
    for (const Rule& rule : Rules())
        if (rule.op == op && path.find(rule.text) != std::string::npos)
            return &rule;
    return nullptr;
}

// A read or write of *count bytes after done bytes under rule: the rule's
// error once done reaches its limit (0 for no fault), else *count cut so
// that the call stops at the limit.
int Cut(const Rule* rule, long long done, size_t* count)
{
    if (!rule)
        return 0;
    // With a limit of 100, 60 bytes done and 64 asked for, 40 are left and the call is cut to 40.
    // The next call finds nothing left and gets the error.
    long long left = rule->after - done;
    if (left <= 0)
        return rule->err;
    if (static_cast<long long>(*count) > left)
        *count = static_cast<size_t>(left);
    return 0;
}

template <typename F>
F Real(const char* name)
{
    // RTLD_NEXT searches the objects after this one, so it finds the library's function; finding
    // the wrapper here would make it call itself without end.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Track(int fd, const char* path, int flags)
{
    if (fd < 0 || !path)
        return;
    std::lock_guard<std::mutex> guard(Lock());
    Tracked& file = Files()[fd];
    // Descriptor numbers are reused, so counts left from an earlier file must not carry over.
    file = Tracked{};
    file.path = path;
    // O_RDONLY is 0 and cannot be tested as a bit, hence the mask. Write-only and read-write both
    // count as writing.
    file.writing = (flags & O_ACCMODE) != O_RDONLY;
}

// An injected failure of an open with O_TMPFILE; 0 when none.
int TmpfileFault(const char* path, int flags)
{
    // O_TMPFILE includes the bit of O_DIRECTORY, so all its bits must be compared or plain folder
    // opens would match too.
    if ((flags & O_TMPFILE) != O_TMPFILE || !path)
        return 0;
    std::lock_guard<std::mutex> guard(Lock());
    LoadOnce();
    const Rule* rule = Find(Op::Tmpfile, path);
    return rule ? rule->err : 0;
}

int PathFault(Op op, const char* path)
{
    if (!path)
        return 0;
    std::lock_guard<std::mutex> guard(Lock());
    LoadOnce();
    const Rule* rule = Find(op, path);
    return rule ? rule->err : 0;
}

// The path a call relative to the folder dirfd reaches, so that rules name
// folders whichever way the program reaches them.
std::string At(int dirfd, const char* path)
{
    if (!path || path[0] == '/' || dirfd == AT_FDCWD || dirfd < 0)
        return path ? path : "";
    char folder[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
    // readlink adds no terminating NUL, so the string is built from the returned length.
    const ssize_t length = readlink(link.c_str(), folder, sizeof folder - 1);
    if (length <= 0)
        return path;
    return std::string(folder, static_cast<size_t>(length)) + "/" + path;
}

int OpenThrough(const char* name, int dirfd, const char* given, int flags, mode_t mode)
{
    // A dirfd of -1000 marks open and open64, which take no folder. It differs from AT_FDCWD,
    // which openat callers may pass.
    const std::string resolved = dirfd == -1000 ? std::string(given ? given : "") : At(dirfd, given);
    const char* path = given ? resolved.c_str() : nullptr;
    if (int err = TmpfileFault(path, flags)) {
        errno = err;
        return -1;
    }
    int fd;
    if (dirfd == -1000)
        fd = Real<int (*)(const char*, int, ...)>(name)(given, flags, mode);
    else
        fd = Real<int (*)(int, const char*, int, ...)>(name)(dirfd, given, flags, mode);
    Track(fd, path, flags);
    return fd;
}

mode_t ModeOf(int flags, va_list args)
{
    // The caller supplies a mode only with these flags; reading an argument that was not passed is
    // undefined.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(args, int));
    return 0;
}

// At the first write to a file under TEXT: another program takes a name, or
// the program is killed. Caller holds the lock.
void WriteEvents(const std::string& path)
{
    for (Rule& rule : Rules()) {
        if (rule.done || path.find(rule.text) == std::string::npos)
            continue;
        // SIGKILL cannot be caught, so no handler, destructor or buffer flush runs before the
        // process ends.
        if (rule.op == Op::Kill)
            raise(SIGKILL);
        if (rule.op != Op::Plant)
            continue;
        // Marked before the attempt, so the name is planted at most once even if creating it
        // fails.
        rule.done = true;
        if (!rule.target.empty()) {
            symlink(rule.target.c_str(), rule.path.c_str());
            continue;
        }
        // The real functions are needed here: the wrappers would lock the mutex the caller already
        // holds and hang.
        static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
        static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
        static auto realClose = Real<int (*)(int)>("close");
        // O_EXCL makes this fail on a name that already exists, leaving that file untouched.
        int fd = realOpen(rule.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            ssize_t ignored = realWrite(fd, "planted\n", 8);
            (void)ignored;
            realClose(fd);
        }
    }
}

}  // namespace

extern "C" {

// Replaces the whole rule list while the program runs; null leaves it empty.
void zolt_faults_set(const char* rules)
{
    std::lock_guard<std::mutex> guard(Lock());
    Loaded = true;
    Parse(rules);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("open", -1000, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("open64", -1000, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenThrough("openat", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    int err = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        LoadOnce();
        auto it = Files().find(fd);
        if (it != Files().end()) {
            // Passing count by address lets a rule shorten the request, which the program then
            // sees as a short read.
            err = Cut(Find(Op::Read, it->second.path), it->second.readDone, &count);
        }
    }
    if (err) {
        errno = err;
        return -1;
    }
    ssize_t got = real(fd, buffer, count);
    if (got > 0) {
        std::lock_guard<std::mutex> guard(Lock());
        // Looked up again because the lock was released during the real read, and another thread
        // may have closed the descriptor meanwhile.
        auto it = Files().find(fd);
        if (it != Files().end())
            it->second.readDone += got;
    }
    return got;
}

ssize_t write(int fd, const void* data, size_t count)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    int err = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        LoadOnce();
        auto it = Files().find(fd);
        // Events come before the fault check, so a plant or kill happens even when a rule makes
        // this same write fail.
        if (it != Files().end() && it->second.writing)
            WriteEvents(it->second.path);
        if (it != Files().end() && it->second.writing) {
            err = Cut(Find(Op::Write, it->second.path), it->second.writeDone, &count);
        }
    }
    if (err) {
        errno = err;
        return -1;
    }
    ssize_t done = real(fd, data, count);
    if (done > 0) {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = Files().find(fd);
        if (it != Files().end())
            it->second.writeDone += done;
    }
    return done;
}

int close(int fd)
{
    static auto real = Real<int (*)(int)>("close");
    int err = 0;
    {
        std::lock_guard<std::mutex> guard(Lock());
        LoadOnce();
        auto it = Files().find(fd);
        if (it != Files().end()) {
            if (const Rule* rule = Find(Op::Close, it->second.path))
                err = rule->err;
            // Erased before the real close: once that returns, another thread may be given the
            // same number, and its new record would be lost.
            Files().erase(it);
        }
    }
    // The descriptor is really closed even when a fault is due, so an injected error leaks
    // nothing. A real failure is passed on instead of the injected one.
    int result = real(fd);
    if (result == 0 && err) {
        errno = err;
        return -1;
    }
    return result;
}

// A file whose close is to fail lies, as far as the program can tell, on a
// network file system: the only kind whose close reports a failure.
static int AsNetworkFileSystem(int fd, struct statfs* info)
{
    bool network = false;
    {
        std::lock_guard<std::mutex> guard(Lock());
        LoadOnce();
        auto it = Files().find(fd);
        network = it != Files().end() && Find(Op::Close, it->second.path);
    }
    if (network)
        info->f_type = NFS_SUPER_MAGIC;
    return 0;
}

int fstatfs(int fd, struct statfs* info)
{
    static auto real = Real<int (*)(int, struct statfs*)>("fstatfs");
    const int result = real(fd, info);
    return result == 0 ? AsNetworkFileSystem(fd, info) : result;
}

int fstatfs64(int fd, struct statfs64* info)
{
    static auto real = Real<int (*)(int, struct statfs64*)>("fstatfs64");
    const int result = real(fd, info);
    return result == 0 ? AsNetworkFileSystem(fd, reinterpret_cast<struct statfs*>(info)) : result;
}

int dup(int fd)
{
    static auto real = Real<int (*)(int)>("dup");
    int copy = real(fd);
    if (copy >= 0) {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = Files().find(fd);
        if (it != Files().end()) {
            // Copied out first, as inserting the new entry may rehash the table and invalidate the
            // iterator. The duplicate starts with the counts so far, then counts on its own.
            Tracked twin = it->second;
            Files()[copy] = twin;
        } else {
            // The source is not tracked, so a stale record under the new number must go, or its
            // rules would hit the wrong file.
            Files().erase(copy);
        }
    }
    return copy;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    // Rules match the new name, not the old one, and a fault returns before anything is renamed.
    if (int err = PathFault(Op::Renameat2, At(newdirfd, newpath).c_str())) {
        errno = err;
        return -1;
    }
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (int err = PathFault(Op::Link, At(newdirfd, newpath).c_str())) {
        errno = err;
        return -1;
    }
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

int link(const char* oldpath, const char* newpath)
{
    static auto real = Real<int (*)(const char*, const char*)>("link");
    // Shares its rules with linkat, but matches newpath as given, without resolving a relative
    // one.
    if (int err = PathFault(Op::Link, newpath)) {
        errno = err;
        return -1;
    }
    return real(oldpath, newpath);
}

}  // extern "C"
