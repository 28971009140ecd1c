// OpenFile, _lopen, _lcreat, _lread, _lwrite, _llseek and _lclose over POSIX
// file descriptors.
//
// The decoder writes a few dozen bytes per _lwrite call, millions of times, so
// every file open for writing has a write buffer: a call costs a table lookup
// and a memcpy. A full buffer goes to a writer thread of the file's own while
// the caller fills the other one (write-behind), so the kernel's copy runs
// beside the program's work. _lwriteroom lends the free end of the buffer to
// a caller that makes its bytes in place, which saves the memcpy. Both buffers start at 64 KiB and double each time
// they come back to the caller, up to 1 MiB: a small file costs little, a
// large one few writes. The file's first buffer is written on the caller's
// thread when nothing else came, so a small file starts no thread at all.
//
// A buffer that cannot be written out marks the file as failed for good. The
// caller learns it when it hands over the next buffer (which waits for the
// writer to be done with the one before), when it asks the position, and at
// the close: the bytes of that call and of every later one are reported
// short, the position counts only what reached the file, and _lclose answers
// HFILE_ERROR. Nothing is handed to the writer after a failed buffer. Every
// call that reports a failure leaves the reason of the file's first failure
// in errno, so that the program can name it.
//
// A file open for reading gets a reader thread at its first _lread or
// _lreadahead, which keeps eight 64 KiB buffers filled ahead of the caller
// (read-ahead). _lreadahead lends the caller those buffers instead of copying
// out of them, so that the kernel's copy into them is the only one. A regular
// file of up to kInlineReadSize is read on the caller's thread instead, with
// the same buffers: starting a thread would cost more than the reads.
//
// _lwatch shows a watch every byte written. A buffer handed to the writer
// goes at the same time to a watcher thread of the file's own, which shows
// it while the kernel copies it, and the buffer comes back once both are
// done; the watcher then flushes the buffer's lines from its cache. What the
// filling buffer holds is shown on the caller's thread when it waits for the
// watch, so a file that fits in its first buffer starts no watcher either.
//
// Growing a file page by page costs the file system about as much as copying
// the bytes, so the writer reserves room ahead of the end (fallocate without
// changing the size), doubling as the file grows, and the close gives back
// what lies beyond the end. Not on tmpfs, where a reservation allocates and
// clears the pages that the write then fills again: twice the work.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/magic.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/internal.h"
#include "platform/winapi.h"

namespace {

constexpr size_t kFirstBufferSize = 64 * 1024;
constexpr size_t kLargestBufferSize = 1024 * 1024;
// The kernel copies into a buffer that fits the core's cache three times as
// fast as into a larger one.
constexpr size_t kReadBufferSize = 64 * 1024;
constexpr int kReadBuffers = 8;
// Up to this size a regular file is read on the caller's thread: a set of
// parts of about a hundred KiB each started a thread for every part.
constexpr off_t kInlineReadSize = 512 * 1024;
constexpr off_t kLeastReservation = 1024 * 1024;
constexpr off_t kLargestReservation = 32 * 1024 * 1024;

struct Buffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// What the reader thread put in a read buffer.
enum class Filled { Bytes, End, Error };

struct ReadBuffer {
    std::unique_ptr<char[]> data;
    size_t length = 0;
    Filled what = Filled::Bytes;
    int error = 0;
    bool full = false;  // the caller's until it has taken every byte
};

struct OpenStream {
    int fd = -1;
    bool reading = false;
    bool counted = false;  // a standard stream: the position is what was written
    // A new output that was never moved in ends where its writes end.
    bool madeHere = false;
    bool moved = false;

    std::mutex lock;
    std::condition_variable toThread;
    std::condition_variable toCaller;
    std::thread thread;
    bool stop = false;

    // Writing. The caller fills buffers[filling]; handed says the other one is
    // with the writer. While handed is set only the writer touches offset,
    // reserved, canReserve and writeFailed; otherwise only the caller.
    Buffer buffers[2];
    int filling = 0;
    size_t used = 0;
    const char* handedData = nullptr;
    size_t handedLength = 0;
    bool handed = false;
    bool writeFailed = false;
    bool lost = false;  // the caller knows of the failure
    int error = 0;      // errno of the first failure, reading or writing
    off_t offset = 0;
    off_t reserved = 0;
    bool canReserve = true;

    // Watching. The watch has been shown the filling buffer's bytes up to
    // seen; watchHanded says the watcher shows the handed buffer from
    // watchData on. The caller hands nothing over until both the writer and
    // the watcher are done.
    WRITEWATCH watch = nullptr;
    void* watchContext = nullptr;
    size_t seen = 0;
    std::thread watcher;
    std::condition_variable toWatcher;
    WRITEWATCH handedWatch = nullptr;
    void* handedContext = nullptr;
    const char* watchData = nullptr;
    size_t watchLength = 0;
    bool watchHanded = false;

    // Reading. The reader fills reads[next]; the caller takes from
    // reads[taking] once it is full, from byte taken on.
    ReadBuffer reads[kReadBuffers];
    int next = 0;
    int taking = 0;
    size_t taken = 0;
    bool owned = false;  // reads[taking] is full and the caller's
    int wake = -1;       // an eventfd that ends a reader waiting on a pipe
    bool readerStarted = false;
    bool readsInline = false;  // a small file: the caller reads, no thread
    bool nonBlocking = false;  // a FIFO, opened without waiting for a writer
    int64_t consumed = 0;
    // What the open found of a file opened for reading: its type never
    // changes, and its size is where the reader starts.
    struct stat status {};
    bool statusKnown = false;
    // Removes an output's temporary name at the close unless it was published.
    std::function<void()> unpublished;

    ~OpenStream();
};

// Ends the reader or the writer, and the watcher; each first finishes the
// buffer it was given.
void StopThread(OpenStream& s)
{
    if (!s.thread.joinable() && !s.watcher.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
    }
    s.toThread.notify_one();
    s.toWatcher.notify_one();
    if (s.wake >= 0) {
        uint64_t one = 1;
        ssize_t ignored = write(s.wake, &one, sizeof one);
        (void)ignored;
    }
    if (s.thread.joinable())
        s.thread.join();
    if (s.watcher.joinable())
        s.watcher.join();
    s.stop = false;
}

OpenStream::~OpenStream()
{
    StopThread(*this);
    if (wake >= 0)
        close(wake);
}

// Handle h is slot h - 1. Decode workers open, use and close files on
// threads of their own, each file used by one thread at a time: a slot is
// read without a lock, and slots are taken and given back under the table's
// lock, in chunks that never move.
constexpr size_t kChunkSlots = 1024;
constexpr size_t kChunks = 1024;

struct STREAMTABLE {
    std::mutex lock;
    std::atomic<std::atomic<OpenStream*>*> chunks[kChunks] = {};
    size_t end = 0;  // the slots ever used
    std::atomic<OpenStream*>& Slot(size_t slot)
    {
        return chunks[slot / kChunkSlots].load(std::memory_order_acquire)[slot % kChunkSlots];
    }
};

STREAMTABLE Streams;

OpenStream* StreamOf(HFILE file)
{
    const size_t slot = static_cast<size_t>(file) - 1;
    if (file <= 0 || slot >= kChunks * kChunkSlots)
        return nullptr;
    std::atomic<OpenStream*>* chunk = Streams.chunks[slot / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? chunk[slot % kChunkSlots].load(std::memory_order_acquire) : nullptr;
}

HFILE AddStream(std::unique_ptr<OpenStream> stream)
{
    std::lock_guard<std::mutex> guard(Streams.lock);
    size_t slot = 0;
    while (slot < Streams.end && Streams.Slot(slot).load(std::memory_order_relaxed))
        ++slot;
    if (slot == Streams.end) {
        if (slot == kChunks * kChunkSlots) {
            close(stream->fd);
            errno = EMFILE;
            return HFILE_ERROR;
        }
        if (slot % kChunkSlots == 0)
            Streams.chunks[slot / kChunkSlots].store(new std::atomic<OpenStream*>[kChunkSlots](),
                                                     std::memory_order_release);
        ++Streams.end;
    }
    Streams.Slot(slot).store(stream.release(), std::memory_order_release);
    return static_cast<HFILE>(slot + 1);
}

// The first failure of a file is the one to report.
void NoteError(OpenStream& s, int err)
{
    if (!s.error)
        s.error = err;
}

// errno for a call that reports the file's failure.
void ReportError(const OpenStream& s)
{
    errno = s.error ? s.error : EIO;
}

// A first write buffer of a closed file, kept for the next: a run that
// writes many small files then neither allocates nor frees one per file.
// Each thread keeps its own.
thread_local std::unique_ptr<char[]> SpareBuffer;

HFILE AddWriteStream(int fd)
{
    auto stream = std::make_unique<OpenStream>();
    stream->fd = fd;
    stream->buffers[0].data = SpareBuffer ? std::move(SpareBuffer) : std::unique_ptr<char[]>(new char[kFirstBufferSize]);
    stream->buffers[0].size = kFirstBufferSize;
    return AddStream(std::move(stream));
}

// Ends the stream of a closed file.
void Release(HFILE file)
{
    std::unique_ptr<OpenStream> stream;
    {
        std::lock_guard<std::mutex> guard(Streams.lock);
        stream.reset(Streams.Slot(static_cast<size_t>(file) - 1).exchange(nullptr, std::memory_order_acq_rel));
    }
    for (Buffer& buffer : stream->buffers)
        if (!SpareBuffer && buffer.size == kFirstBufferSize)
            SpareBuffer = std::move(buffer.data);
}

int OpenRetrying(const char* path, int flags)
{
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of data, going on after partial writes and interruptions; returns
// the number of bytes that reached the file, with errno set when that is short.
size_t WriteAll(int fd, const char* data, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, data + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (n == 0) {
            errno = ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Room beyond what the next count bytes need, about as much as the file
// already holds. A file that takes no reservation (a device, a pipe, a file
// system without it) is not asked again.
void ReserveAhead(OpenStream& s, size_t count)
{
    const off_t end = s.offset + static_cast<off_t>(count);
    if (!s.canReserve || end <= s.reserved)
        return;
    struct statfs where;
    if (s.reserved == 0 && fstatfs(s.fd, &where) == 0 && where.f_type == TMPFS_MAGIC) {
        s.canReserve = false;
        return;
    }
    const off_t target = end + std::clamp(end, kLeastReservation, kLargestReservation);
    if (fallocate(s.fd, FALLOC_FL_KEEP_SIZE, s.offset, target - s.offset) == 0)
        s.reserved = target;
    else
        s.canReserve = false;
}

// Writes out count bytes at data; on failure the file is marked failed and
// the bytes that did not reach it are dropped, so that no later position
// counts them.
void WriteOut(OpenStream& s, const char* data, size_t count, bool more)
{
    if (more)
        ReserveAhead(s, count);
    size_t done = WriteAll(s.fd, data, count);
    s.offset += static_cast<off_t>(done);
    if (done < count) {
        NoteError(s, errno);
        s.writeFailed = true;
    }
}

void WriterLoop(OpenStream* s)
{
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        s->toThread.wait(guard, [s] { return s->handed || s->stop; });
        if (!s->handed)
            return;
        const char* data = s->handedData;
        const size_t length = s->handedLength;
        guard.unlock();
        if (!s->writeFailed)
            WriteOut(*s, data, length, true);
        guard.lock();
        s->handed = false;
        s->toCaller.notify_one();
    }
}

// The lines of a buffer the watch has read leave this core's cache: the
// caller fills the buffer again soon, and each store into a line that
// another core also holds costs the caller a round of invalidations, which
// doubled the time of a caller that makes its bytes in the lent room.
void Evict(const char* data, size_t length)
{
#if defined(__x86_64__)
    for (size_t at = 0; at < length; at += 64)
        _mm_clflush(data + at);
#else
    (void)data;
    (void)length;
#endif
}

void WatcherLoop(OpenStream* s)
{
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        s->toWatcher.wait(guard, [s] { return s->watchHanded || s->stop; });
        if (!s->watchHanded)
            return;
        const WRITEWATCH watch = s->handedWatch;
        void* const context = s->handedContext;
        const char* data = s->watchData;
        const size_t length = s->watchLength;
        guard.unlock();
        watch(context, data, static_cast<UINT>(length));
        Evict(data, length);
        guard.lock();
        s->watchHanded = false;
        s->toCaller.notify_one();
    }
}

// Waits until the watcher has shown the buffer it was given.
void WaitForWatcher(OpenStream& s)
{
    if (!s.watcher.joinable())
        return;
    std::unique_lock<std::mutex> guard(s.lock);
    s.toCaller.wait(guard, [&s] { return !s.watchHanded; });
}

// Shows the watch what the filling buffer holds that it has not seen, on
// the caller's thread, after the buffer before it.
void ShowRest(OpenStream& s)
{
    if (!s.watch)
        return;
    WaitForWatcher(s);
    if (s.seen < s.used)
        s.watch(s.watchContext, s.buffers[s.filling].data.get() + s.seen, static_cast<UINT>(s.used - s.seen));
    s.seen = s.used;
}

// Waits until the writer and the watcher have no buffer; false when a write
// failed, which the caller then knows for good.
bool WaitForWriter(OpenStream& s)
{
    if (s.thread.joinable() || s.watcher.joinable()) {
        std::unique_lock<std::mutex> guard(s.lock);
        s.toCaller.wait(guard, [&s] { return !s.handed && !s.watchHanded; });
    }
    if (s.writeFailed)
        s.lost = true;
    return !s.lost;
}

// Gives the full buffer to the writer and takes the other one, grown;
// false when a buffer before it could not be written.
bool HandOver(OpenStream& s)
{
    if (!WaitForWriter(s)) {
        s.used = s.seen = 0;
        return false;
    }
    if (!s.thread.joinable())
        s.thread = std::thread(WriterLoop, &s);
    const bool watched = s.watch && s.seen < s.used;
    if (watched && !s.watcher.joinable())
        s.watcher = std::thread(WatcherLoop, &s);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.handedData = s.buffers[s.filling].data.get();
        s.handedLength = s.used;
        s.handed = true;
        if (watched) {
            s.handedWatch = s.watch;
            s.handedContext = s.watchContext;
            s.watchData = s.handedData + s.seen;
            s.watchLength = s.used - s.seen;
            s.watchHanded = true;
        }
    }
    s.toThread.notify_one();
    if (watched)
        s.toWatcher.notify_one();
    s.filling = 1 - s.filling;
    s.used = s.seen = 0;
    Buffer& next = s.buffers[s.filling];
    if (next.size < kLargestBufferSize) {
        next.size = next.size ? 2 * next.size : kFirstBufferSize;
        next.data.reset(new char[next.size]);
    }
    return true;
}

// Writes out what the writer holds and what the buffer holds, on the
// caller's thread after the writer is done.
bool Flush(OpenStream& s)
{
    if (!WaitForWriter(s)) {
        s.used = s.seen = 0;
        return false;
    }
    ShowRest(s);
    WriteOut(s, s.buffers[s.filling].data.get(), s.used, false);
    s.used = s.seen = 0;
    return WaitForWriter(s);
}

UINT WriteThroughBuffers(OpenStream& s, const char* data, UINT count)
{
    size_t done = 0;
    while (done < count) {
        if (s.used == s.buffers[s.filling].size && !HandOver(s)) {
            ReportError(s);
            return 0;
        }
        size_t part = std::min(count - done, s.buffers[s.filling].size - s.used);
        std::memcpy(s.buffers[s.filling].data.get() + s.used, data + done, part);
        s.used += part;
        done += part;
    }
    return count;
}

// Fills one read buffer; on a pipe or device it first waits for data or for
// the stop signal. A FIFO opened without waiting reads as ended until a
// writer comes, so it is read only once the wait says there is data or the
// writer has gone.
bool ReadInto(OpenStream& s, ReadBuffer& buffer)
{
    ssize_t got;
    for (;;) {
        if (s.wake >= 0) {
            pollfd waits[2] = {{s.fd, POLLIN, 0}, {s.wake, POLLIN, 0}};
            while (poll(waits, 2, -1) < 0)
                if (errno != EINTR)
                    break;
            if (waits[1].revents)
                return false;
        } else if (s.nonBlocking) {
            pollfd wait = {s.fd, POLLIN, 0};
            while (poll(&wait, 1, -1) < 0)
                if (errno != EINTR)
                    break;
        }
        do
            got = read(s.fd, buffer.data.get(), kReadBufferSize);
        while (got < 0 && errno == EINTR);
        if (!(got < 0 && errno == EAGAIN && s.nonBlocking))
            break;
    }
    buffer.length = got > 0 ? static_cast<size_t>(got) : 0;
    buffer.what = got > 0 ? Filled::Bytes : got == 0 ? Filled::End : Filled::Error;
    buffer.error = got < 0 ? errno : 0;
    return true;
}

void ReaderLoop(OpenStream* s)
{
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        ReadBuffer& buffer = s->reads[s->next];
        s->toThread.wait(guard, [s, &buffer] { return !buffer.full || s->stop; });
        if (s->stop)
            return;
        guard.unlock();
        if (!ReadInto(*s, buffer))
            return;
        guard.lock();
        buffer.full = true;
        s->next = (s->next + 1) % kReadBuffers;
        s->toCaller.notify_one();
        if (buffer.what != Filled::Bytes)
            return;
    }
}

// A small regular file is read on the caller's thread: starting a thread
// would cost more than the reads.
void StartReader(OpenStream& s)
{
    s.readerStarted = true;
    const struct stat& info = s.status;
    const bool known = s.statusKnown;
    s.readsInline = known && S_ISREG(info.st_mode) && info.st_size <= kInlineReadSize;
    if (s.readsInline)
        return;
    if (s.wake < 0 && known && !S_ISREG(info.st_mode))
        s.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (ReadBuffer& buffer : s.reads)
        if (!buffer.data)
            buffer.data.reset(new char[kReadBufferSize]);
    s.thread = std::thread(ReaderLoop, &s);
}

BLOCKINGHOOK BlockingHook = nullptr;
// The hook handles the window's messages: only the thread that set it calls
// it. A decode worker reads regular files, which never wait long.
std::thread::id HookThread;
// How long a read waits for its data before the blocking hook runs.
constexpr std::chrono::milliseconds kHookInterval(10);

// Waits until the reader has filled from; reading inline, fills it. With a
// blocking hook the wait gives way to it every kHookInterval; false when the
// hook gave the wait up.
bool AwaitFull(OpenStream& s, ReadBuffer& from)
{
    if (s.readsInline) {
        if (from.full)
            return true;
        if (!from.data)
            from.data.reset(new char[kReadBufferSize]);
        ReadInto(s, from);
        from.full = true;
        s.next = (s.next + 1) % kReadBuffers;
        return true;
    }
    std::unique_lock<std::mutex> guard(s.lock);
    if (!BlockingHook || std::this_thread::get_id() != HookThread) {
        s.toCaller.wait(guard, [&from] { return from.full; });
        return true;
    }
    while (!s.toCaller.wait_for(guard, kHookInterval, [&from] { return from.full; })) {
        guard.unlock();
        const BOOL giveUp = BlockingHook();
        guard.lock();
        if (giveUp)
            return from.full;
    }
    return true;
}

// The reader's buffers are dropped and the next _lread starts again at the
// descriptor's position.
void StopReader(OpenStream& s)
{
    StopThread(s);
    s.readerStarted = false;
    for (ReadBuffer& buffer : s.reads)
        buffer.full = false;
    s.next = s.taking = 0;
    s.taken = 0;
    s.owned = false;
    if (s.wake >= 0) {
        uint64_t count;
        ssize_t ignored = read(s.wake, &count, sizeof count);
        (void)ignored;
    }
}

// Windows error codes in the open-file record.
WORD ErrorCode(int err)
{
    switch (err) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS:
        return 5;
    default:
        return 31;
    }
}

void FillRecord(LPOFSTRUCT record, LPCSTR path, int err)
{
    if (!record)
        return;
    record->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
    record->fFixedDisk = 1;
    record->nErrCode = err ? ErrorCode(err) : 0;
    std::string full = path;
    if (!full.empty() && full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            full = std::string(cwd) + "/" + full;
    }
    size_t n = full.copy(record->szPathName, sizeof record->szPathName - 1);
    record->szPathName[n] = '\0';
}

}  // namespace

HFILE OpenFile(LPCSTR path, LPOFSTRUCT record, UINT style)
{
    if (!path || !*path) {
        FillRecord(record, "", ENOENT);
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        // A link counts even when it points nowhere: whoever writes here next
        // must ask first. A folder is not a file.
        struct stat st;
        if (lstat(path, &st) != 0) {
            FillRecord(record, path, errno);
            return HFILE_ERROR;
        }
        if (S_ISDIR(st.st_mode)) {
            FillRecord(record, path, EISDIR);
            return HFILE_ERROR;
        }
        FillRecord(record, path, 0);
        return 1;
    }
    if (style & OF_CREATE) {
        int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        if (fd < 0) {
            FillRecord(record, path, errno);
            return HFILE_ERROR;
        }
        FillRecord(record, path, 0);
        return AddWriteStream(fd);
    }
    // Reading goes through _lopen.
    FillRecord(record, path, EINVAL);
    return HFILE_ERROR;
}

HFILE _lopen(LPCSTR path, int mode)
{
    if (!path || (mode & (OF_WRITE | OF_CREATE | OF_EXIST)))
        return HFILE_ERROR;
    // Without waiting: a FIFO's open would otherwise wait for a writer with
    // no way to stop it. Everything but a FIFO reads as it always did.
    int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return HFILE_ERROR;
    auto stream = std::make_unique<OpenStream>();
    stream->statusKnown = fstat(fd, &stream->status) == 0;
    const bool fifo = stream->statusKnown && S_ISFIFO(stream->status.st_mode);
    // A regular file reads the same with or without O_NONBLOCK.
    if (!fifo && !(stream->statusKnown && S_ISREG(stream->status.st_mode)))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream->fd = fd;
    stream->reading = true;
    stream->nonBlocking = fifo;
    return AddStream(std::move(stream));
}

HFILE _lcreat(LPCSTR path, int)
{
    if (!path)
        return HFILE_ERROR;
    int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd < 0 ? HFILE_ERROR : AddWriteStream(fd);
}

UINT _lread(HFILE file, void* buffer, UINT count)
{
    OpenStream* s = StreamOf(file);
    if (!s || !s->reading || (!buffer && count))
        return static_cast<UINT>(HFILE_ERROR);
    if (!s->readerStarted)
        StartReader(*s);
    char* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        ReadBuffer& from = s->reads[s->taking];
        if (!s->owned) {
            if (!AwaitFull(*s, from)) {
                if (done)
                    break;
                errno = EINTR;
                return static_cast<UINT>(HFILE_ERROR);
            }
            s->owned = true;
            s->taken = 0;
        }
        // The end and the error stay where they are: every later call meets
        // them again.
        if (from.what == Filled::End)
            break;
        if (from.what == Filled::Error) {
            if (done)
                break;
            errno = from.error;
            return static_cast<UINT>(HFILE_ERROR);
        }
        size_t part = std::min(static_cast<size_t>(count - done), from.length - s->taken);
        std::memcpy(out + done, from.data.get() + s->taken, part);
        s->taken += part;
        done += static_cast<UINT>(part);
        if (s->taken == from.length) {
            {
                std::lock_guard<std::mutex> guard(s->lock);
                from.full = false;
            }
            s->toThread.notify_one();
            s->owned = false;
            s->taking = (s->taking + 1) % kReadBuffers;
        }
    }
    s->consumed += done;
    return done;
}

UINT _lreadahead(HFILE file, const void** data)
{
    OpenStream* s = StreamOf(file);
    if (!s || !s->reading || !data)
        return static_cast<UINT>(HFILE_ERROR);
    if (!s->readerStarted)
        StartReader(*s);
    *data = nullptr;
    ReadBuffer* from = &s->reads[s->taking];
    // The buffer lent last time (or one _lread took to its end) goes back
    // to the reader. A reader that waits has every buffer full, so waking it
    // at every half of the ring is enough, and saves most of the wake-ups.
    if (s->owned && from->what == Filled::Bytes && s->taken == from->length) {
        {
            std::lock_guard<std::mutex> guard(s->lock);
            from->full = false;
        }
        if (s->taking % (kReadBuffers / 2) == kReadBuffers / 2 - 1)
            s->toThread.notify_one();
        s->owned = false;
        s->taking = (s->taking + 1) % kReadBuffers;
        from = &s->reads[s->taking];
    }
    if (!s->owned) {
        if (!AwaitFull(*s, *from)) {
            errno = EINTR;
            return static_cast<UINT>(HFILE_ERROR);
        }
        s->owned = true;
        s->taken = 0;
    }
    if (from->what == Filled::End)
        return 0;
    if (from->what == Filled::Error) {
        errno = from->error;
        return static_cast<UINT>(HFILE_ERROR);
    }
    // What an _lread before left of the buffer.
    const size_t part = from->length - s->taken;
    *data = from->data.get() + s->taken;
    s->taken = from->length;
    s->consumed += static_cast<int64_t>(part);
    return static_cast<UINT>(part);
}

UINT _lwrite(HFILE file, const void* data, UINT count)
{
    OpenStream* s = StreamOf(file);
    // Failures answer 0 rather than HFILE_ERROR: as an unsigned count that would
    // read as more than was asked.
    if (!s || s->reading || (!data && count)) {
        errno = EBADF;
        return 0;
    }
    if (s->lost) {
        ReportError(*s);
        return 0;
    }
    if (count <= s->buffers[s->filling].size - s->used) {
        std::memcpy(s->buffers[s->filling].data.get() + s->used, data, count);
        s->used += count;
        return count;
    }
    return WriteThroughBuffers(*s, static_cast<const char*>(data), count);
}

UINT _lwriteroom(HFILE file, void** room)
{
    OpenStream* s = StreamOf(file);
    *room = nullptr;
    if (!s || s->reading || s->lost)
        return 0;
    *room = s->buffers[s->filling].data.get() + s->used;
    return static_cast<UINT>(s->buffers[s->filling].size - s->used);
}

void _lwritten(HFILE file, UINT count)
{
    OpenStream* s = StreamOf(file);
    if (!s || s->reading || s->lost)
        return;
    s->used += std::min(static_cast<size_t>(count), s->buffers[s->filling].size - s->used);
}

BOOL _lwatch(HFILE file, WRITEWATCH watch, void* context)
{
    OpenStream* s = StreamOf(file);
    if (!s || s->reading)
        return FALSE;
    ShowRest(*s);
    s->seen = s->used;
    if (watch && s->lost)
        return FALSE;
    s->watch = watch;
    s->watchContext = context;
    return TRUE;
}

void _lwatched(HFILE file)
{
    OpenStream* s = StreamOf(file);
    if (s && !s->reading)
        ShowRest(*s);
}

int64_t _llseek(HFILE file, int64_t offset, int origin)
{
    OpenStream* s = StreamOf(file);
    if (!s)
        return -1;
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR
                 : origin == FILE_END ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    if (s->reading) {
        // The descriptor stands after what was read ahead, the caller after
        // what it took.
        StopReader(*s);
        if (whence == SEEK_CUR) {
            offset += s->consumed;
            whence = SEEK_SET;
        }
        off_t at = lseek(s->fd, static_cast<off_t>(offset), whence);
        if (at >= 0)
            s->consumed = at;
        return at;
    }
    // After a failed write the descriptor stands where the written bytes end,
    // which is the position to report.
    Flush(*s);
    // Every byte goes through offset, so the position needs no call.
    if (whence == SEEK_CUR && offset == 0)
        return static_cast<int64_t>(s->offset);
    if (whence == SEEK_END && offset == 0 && s->madeHere && !s->moved)
        return static_cast<int64_t>(s->offset);
    if (s->counted)
        return -1;
    s->moved = true;
    off_t at = lseek(s->fd, static_cast<off_t>(offset), whence);
    if (at >= 0)
        s->offset = at;
    return at;
}

namespace zplat {

int DescriptorOf(HFILE file)
{
    OpenStream* s = StreamOf(file);
    return s ? s->fd : -1;
}

HFILE AdoptWriteDescriptor(int fd)
{
    const HFILE file = AddWriteStream(fd);
    if (OpenStream* s = StreamOf(file))
        s->madeHere = true;
    return file;
}

int FinishWriting(HFILE file)
{
    OpenStream* s = StreamOf(file);
    if (!s)
        return EBADF;
    if (s->reading)
        return 0;
    Flush(*s);
    StopThread(*s);
    struct stat info;
    if (s->reserved > 0) {
        if (fstat(s->fd, &info) != 0 || (info.st_size < s->reserved && ftruncate(s->fd, info.st_size) != 0))
            NoteError(*s, errno);
        else
            s->reserved = 0;
    }
    return s->error;
}

void NoteFileError(HFILE file, int err)
{
    OpenStream* s = StreamOf(file);
    if (!s || s->reading)
        return;
    WaitForWriter(*s);
    NoteError(*s, err);
    s->writeFailed = s->lost = true;
}

void SetUnpublishedName(HFILE file, std::function<void()> remove)
{
    if (OpenStream* s = StreamOf(file))
        s->unpublished = std::move(remove);
}

}  // namespace zplat

int zplat::CloseOnly(HFILE file)
{
    OpenStream* s = StreamOf(file);
    if (!s)
        return EBADF;
    if (!s->reading)
        FinishWriting(file);
    StopThread(*s);
    const int err = close(s->fd) == 0 ? 0 : errno;
    if (s->unpublished)
        s->unpublished();
    Release(file);
    return err;
}

HFILE _lclose(HFILE file)
{
    OpenStream* s = StreamOf(file);
    if (!s) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    bool ok = s->reading || zplat::FinishWriting(file) == 0;
    StopThread(*s);
    // Linux releases the descriptor even when close reports an error, so it is
    // never retried.
    if (close(s->fd) != 0) {
        NoteError(*s, errno);
        ok = false;
    }
    // An output that was never published leaves nothing behind.
    if (s->unpublished)
        s->unpublished();
    const int err = s->error;
    Release(file);
    if (!ok)
        errno = err;
    return ok ? 0 : HFILE_ERROR;
}

BOOL GetFileStatus(HFILE file, struct stat* info)
{
    OpenStream* s = StreamOf(file);
    if (!s || !info)
        return FALSE;
    if (s->statusKnown) {
        *info = s->status;
        return TRUE;
    }
    return fstat(s->fd, info) == 0;
}

DWORD GetFileType(HFILE file)
{
    struct stat info;
    if (!GetFileStatus(file, &info))
        return FILE_TYPE_UNKNOWN;
    if (S_ISREG(info.st_mode))
        return FILE_TYPE_DISK;
    if (S_ISCHR(info.st_mode))
        return FILE_TYPE_CHAR;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

namespace {

// Standard input and output, when the program was started with them closed.
bool StandardStreamGone[2] = {false, false};

}  // namespace

BOOL SetStdHandle(DWORD which, HFILE handle)
{
    if (handle != HFILE_ERROR || (which != STD_INPUT_HANDLE && which != STD_OUTPUT_HANDLE))
        return FALSE;
    StandardStreamGone[which == STD_OUTPUT_HANDLE] = true;
    return TRUE;
}

HFILE GetStdHandle(DWORD which)
{
    const int standard = which == STD_INPUT_HANDLE ? STDIN_FILENO
                         : which == STD_OUTPUT_HANDLE ? STDOUT_FILENO : -1;
    if (standard >= 0 && StandardStreamGone[standard]) {
        errno = EBADF;
        return HFILE_ERROR;
    }
    const int fd = standard < 0 ? -1 : fcntl(standard, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return HFILE_ERROR;
    if (standard == STDOUT_FILENO) {
        const HFILE file = AddWriteStream(fd);
        if (file == HFILE_ERROR)
            return file;
        // Another program's file: its size is never touched.
        StreamOf(file)->counted = true;
        StreamOf(file)->canReserve = false;
        return file;
    }
    auto stream = std::make_unique<OpenStream>();
    stream->fd = fd;
    stream->reading = true;
    return AddStream(std::move(stream));
}

HFILE CreateNullFile()
{
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return HFILE_ERROR;
    const HFILE file = AddWriteStream(fd);
    if (file == HFILE_ERROR)
        return file;
    StreamOf(file)->counted = true;
    StreamOf(file)->canReserve = false;
    return file;
}

BLOCKINGHOOK SetBlockingHook(BLOCKINGHOOK hook)
{
    const BLOCKINGHOOK previous = BlockingHook;
    BlockingHook = hook;
    HookThread = std::this_thread::get_id();
    return previous;
}
