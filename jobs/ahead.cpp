// Inputs decoded ahead on workers and replayed on the main thread in order.
#include "jobs/ahead.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unordered_set>
#include <variant>

#include "jobs/inputset.h"
#include "jobs/output.h"
#include "log/log.h"

int DecodeJobs = 1;

int DecodeWorkers()
{
    if (DecodeJobs > 0)
        return DecodeJobs;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&cpus));
}

namespace {

struct LOGGED {
    std::string line;
};
struct WRITTEN {
    std::string path;
};
struct PROGRESSED {
    bool named = false;
    std::string name;
    long long done = 0;
    long long total = 0;
};
struct REFRESHED {};
struct BUSY {
    int busy = 0;
};
// A section's finish: publish, mode, launch, result.
struct FINISH {
    struct stat input;
    SECTIONFILE file;
    std::string incomplete;
    bool writeFailed = false;
};
struct FOLDERCHECK {
    std::shared_ptr<HELDFOLDER> folder;
};

using EVENT = std::variant<LOGGED, FAILURE, WRITTEN, FILERESULT, PROGRESSED, REFRESHED, BUSY, FINISH, FOLDERCHECK>;

// The most a decode ahead keeps: beyond it the input is decoded on the
// main thread in its turn.
constexpr size_t MaxEvents = size_t{1} << 20;
constexpr size_t MaxLogBytesAhead = size_t{32} << 20;

// Names compared as a file system that folds case would.
std::string Folded(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

class AHEAD {
public:
    AHEAD(const std::atomic<bool>& stop, size_t maxFiles) : stop_(stop), maxFiles_(maxFiles) {}
    ~AHEAD() { Discard(); }

    void Add(EVENT event)
    {
        if (abandoned_)
            return;
        if (const LOGGED* logged = std::get_if<LOGGED>(&event))
            logBytes_ += logged->line.size();
        events_.push_back(std::move(event));
        if (events_.size() > MaxEvents || logBytes_ > MaxLogBytesAhead)
            Abandon();
    }
    // The decode cannot be finished ahead: it winds down as at a stop, and
    // nothing of it is kept.
    void Abandon()
    {
        abandoned_ = true;
        Discard();
    }
    bool Ends() const { return abandoned_ || stop_.load(std::memory_order_relaxed); }
    bool Abandoned() const { return abandoned_; }
    bool Finish(const struct stat& input, SECTIONFILE& file, const std::string& incomplete, bool writeFailed)
    {
        if (abandoned_ || files_ >= maxFiles_) {
            DiscardOutputFile(file.output);
            Abandon();
            return false;
        }
        ++files_;
        claimed_.insert(file.place.Name());
        folded_.insert(Folded(file.place.Name()));
        const bool whole = incomplete.empty();
        events_.push_back(FINISH{input, std::move(file), incomplete, writeFailed});
        return whole;
    }
    bool Claimed(const OUTPUTPLACE& place) const
    {
        // Where the folder may fold case, two spellings may be one name.
        if (place.Held()->Seen().Known())
            return claimed_.count(place.Name()) != 0;
        return folded_.count(Folded(place.Name())) != 0;
    }
    // Every output kept is let go; no event stays.
    void Discard()
    {
        for (EVENT& event : events_)
            if (FINISH* finish = std::get_if<FINISH>(&event))
                DiscardOutputFile(finish->file.output);
        events_.clear();
    }
    std::vector<EVENT>& Events() { return events_; }

private:
    const std::atomic<bool>& stop_;
    size_t maxFiles_;
    size_t files_ = 0;
    size_t logBytes_ = 0;
    bool abandoned_ = false;
    std::vector<EVENT> events_;
    std::unordered_set<std::string> claimed_;
    std::unordered_set<std::string> folded_;
};

namespace {

thread_local AHEAD* CurrentAhead = nullptr;

// The host of a decode ahead: everything it is given kept in order; a
// question ends the decode ahead (the main thread asks it in its turn).
class AHEADHOST : public HOST {
public:
    explicit AHEADHOST(AHEAD& ahead) : ahead_(ahead) {}
    void Log(const std::string& line) override { ahead_.Add(LOGGED{line}); }
    void Report(const FAILURE& failure) override { ahead_.Add(failure); }
    bool Ask(const QUESTION&) override
    {
        ahead_.Abandon();
        return false;
    }
    bool Yield() override { return ahead_.Ends(); }
    void Refresh() override
    {
        if (ahead_.Events().empty() || !std::holds_alternative<REFRESHED>(ahead_.Events().back()))
            ahead_.Add(REFRESHED{});
    }
    void Written(const std::string& path) override { ahead_.Add(WRITTEN{path}); }
    void Finished(const FILERESULT& result) override { ahead_.Add(result); }
    void Progress(const char* name, long long done, long long total) override
    {
        ahead_.Add(PROGRESSED{name != nullptr, name ? name : "", done, total});
    }
    bool StopRequested() override { return ahead_.Ends(); }

private:
    AHEAD& ahead_;
};

// One input as its worker left it.
struct DECODED {
    bool done = false;
    bool usable = false;
    DecodeResult result = DecodeResult::Complete;
    long files = 0;
    FILECOUNTS counts;
    std::unique_ptr<AHEAD> ahead;
};

}  // namespace

AHEAD* DecodingAhead()
{
    return CurrentAhead;
}

bool DeferFinish(AHEAD& ahead, const struct stat& input, SECTIONFILE& file, const std::string& incomplete,
                 bool writeFailed)
{
    return ahead.Finish(input, file, incomplete, writeFailed);
}

void DeferFolderCheck(AHEAD& ahead, std::shared_ptr<HELDFOLDER> folder)
{
    ahead.Add(FOLDERCHECK{std::move(folder)});
}

void DeferBusy(AHEAD& ahead, int busy)
{
    ahead.Add(BUSY{busy});
}

bool ClaimedAhead(AHEAD& ahead, const OUTPUTPLACE& place)
{
    if (!ahead.Claimed(place))
        return false;
    ahead.Abandon();
    return true;
}

struct DECODEAHEAD::STATE {
    SETTINGS settings;
    std::vector<SETINPUT> inputs;
    std::vector<DECODED> decoded;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> stop{false};
    // The next input a worker takes, the input the main thread is at, and
    // how far ahead of it the workers may go.
    size_t next = 0;
    size_t turn = 0;
    size_t window = 0;
    size_t maxFiles = 0;

    void Work();
    void Decode(size_t i, DECODED& into);
};

void DECODEAHEAD::STATE::Decode(size_t i, DECODED& into)
{
    const SETINPUT& input = inputs[i];
    struct stat info;
    // Only a regular file read under its own name is decoded ahead.
    if (input.name != input.readPath || stat(input.readPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    auto ahead = std::make_unique<AHEAD>(stop, maxFiles);
    AHEADHOST host(*ahead);
    CurrentAhead = ahead.get();
    {
        DECODESET set(settings, host, nullptr);
        into.result = DecodeSetInput(settings, input.name.c_str(), input.readPath.c_str(), host, set, false);
        // What waits for a later input is the set's: the main thread decodes
        // the input again; what is held here is let go as after a stop.
        if (set.SpansInputs()) {
            ahead->Abandon();
            SECTIONRESULT ignored;
            set.Finish(&ignored);
        }
        into.files = set.Files();
        into.counts = set.Counts();
    }
    CurrentAhead = nullptr;
    into.usable = !ahead->Abandoned() && !stop.load();
    if (into.usable)
        into.ahead = std::move(ahead);
}

void DECODEAHEAD::STATE::Work()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return stop || next >= inputs.size() || next < turn + window; });
        if (stop || next >= inputs.size())
            return;
        const size_t i = next++;
        guard.unlock();
        DECODED result;
        Decode(i, result);
        guard.lock();
        // An input the main thread went past is of no use any more.
        if (i < turn || stop)
            result.ahead.reset();
        decoded[i] = std::move(result);
        decoded[i].done = true;
        changed.notify_all();
    }
}

DECODEAHEAD::DECODEAHEAD(const SETTINGS& settings, const std::vector<SETINPUT>& inputs, bool allowed)
{
    const int workers = DecodeWorkers();
    if (!allowed || workers < 2 || inputs.size() < 2 || !settings.OutPath.empty() || DecodeToStandardOutput)
        return;
    state_ = std::make_unique<STATE>();
    STATE& s = *state_;
    s.settings = settings;
    s.inputs = inputs;
    s.decoded.resize(inputs.size());
    s.window = 2 * static_cast<size_t>(workers);
    // Every input decoded ahead holds its outputs open: together they stay
    // well within the descriptors the process may open.
    struct rlimit files {};
    const size_t allowedFiles = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                                    ? static_cast<size_t>(files.rlim_cur)
                                    : 1024;
    s.maxFiles = std::clamp<size_t>(allowedFiles / 2 / (s.window + 1), 4, 256);
    const size_t threads = std::min<size_t>(static_cast<size_t>(workers), inputs.size());
    for (size_t t = 0; t < threads; ++t)
        s.workers.emplace_back([&s] { s.Work(); });
}

DECODEAHEAD::~DECODEAHEAD()
{
    if (!state_)
        return;
    STATE& s = *state_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
    }
    s.changed.notify_all();
    for (std::thread& worker : s.workers)
        worker.join();
}

void DECODEAHEAD::Pass(size_t i)
{
    if (!state_)
        return;
    STATE& s = *state_;
    std::unique_ptr<AHEAD> unused;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.turn = std::max(s.turn, i + 1);
        unused = std::move(s.decoded[i].ahead);
    }
    s.changed.notify_all();
}

namespace {

// Whether every name the worker found free is free still: a file published
// since (by an earlier input or anyone else) means asking, which is the
// main thread's.
bool NamesFree(AHEAD& ahead)
{
    if (DecodeTestOnly)
        return true;
    for (EVENT& event : ahead.Events()) {
        const FINISH* finish = std::get_if<FINISH>(&event);
        struct stat there;
        if (finish
            && (GetOutputNameInfo(finish->file.place.Folder(), finish->file.place.Name().c_str(), FALSE, &there)
                || errno != ENOENT))
            return false;
    }
    return true;
}

}  // namespace

bool DECODEAHEAD::Replay(size_t i, const SETTINGS& settings, HOST& host, DECODESET& set, REPLAYED* replayed)
{
    if (!state_)
        return false;
    STATE& s = *state_;
    // A set that waits for a later input (a file's parts) waits until its
    // end: every input from here on is decoded on this thread, and the
    // workers are let go.
    if (set.SpansInputs()) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.stop = true;
        }
        s.changed.notify_all();
        Pass(i);
        return false;
    }
    std::unique_lock<std::mutex> guard(s.lock);
    s.turn = std::max(s.turn, i);
    // While it waits the window keeps painting. The stop ends every worker;
    // the input is decoded here, where the stop is told as a decode on one
    // thread tells it.
    for (;;) {
        guard.unlock();
        const bool stopped = host.StopRequested();
        guard.lock();
        if (stopped) {
            s.stop = true;
            s.changed.notify_all();
            guard.unlock();
            Pass(i);
            return false;
        }
        if (s.decoded[i].done)
            break;
        s.changed.wait_for(guard, std::chrono::milliseconds(10));
        guard.unlock();
        host.Yield();
        guard.lock();
    }
    DECODED decoded = std::move(s.decoded[i]);
    guard.unlock();
    Pass(i);
    if (!decoded.usable || !decoded.ahead || set.SpansInputs() || !NamesFree(*decoded.ahead))
        return false;
    replayed->result = decoded.result;
    long lessWhole = 0, lessWholeBad = 0;
    for (EVENT& event : decoded.ahead->Events()) {
        if (const LOGGED* logged = std::get_if<LOGGED>(&event)) {
            host.Log(logged->line);
        } else if (const FAILURE* failure = std::get_if<FAILURE>(&event)) {
            host.Report(*failure);
        } else if (const WRITTEN* written = std::get_if<WRITTEN>(&event)) {
            host.Written(written->path);
        } else if (const FILERESULT* result = std::get_if<FILERESULT>(&event)) {
            host.Finished(*result);
        } else if (const PROGRESSED* progress = std::get_if<PROGRESSED>(&event)) {
            host.Progress(progress->named ? progress->name.c_str() : nullptr, progress->done, progress->total);
        } else if (std::holds_alternative<REFRESHED>(event)) {
            host.Refresh();
        } else if (const BUSY* busy = std::get_if<BUSY>(&event)) {
            Log.BusyFlag = busy->busy;
        } else if (FINISH* finish = std::get_if<FINISH>(&event)) {
            const bool expected = finish->incomplete.empty();
            const bool whole = FinishSectionFileAs(settings, host, finish->input, finish->file, finish->incomplete,
                                                   finish->writeFailed);
            // Published, or discarded: the event holds no output any more.
            finish->file.output = HFILE_ERROR;
            if (expected && !whole) {
                ++(finish->file.badChecksums ? lessWholeBad : lessWhole);
                replayed->lessWhole = true;
            }
        } else if (const FOLDERCHECK* check = std::get_if<FOLDERCHECK>(&event)) {
            replayed->lessWhole |= SayFolderMoved(host, *check->folder);
        }
    }
    decoded.ahead->Events().clear();
    decoded.counts.complete -= lessWhole;
    decoded.counts.badChecksums -= lessWholeBad;
    decoded.counts.partial += lessWhole + lessWholeBad;
    set.Files() += decoded.files;
    set.Counts().Add(decoded.counts);
    return true;
}
