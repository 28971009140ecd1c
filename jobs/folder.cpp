// The folders a job's outputs go to, held open.
#include "jobs/folder.h"

#include <cerrno>

#include "core/paths.h"
#include "jobs/paths.h"

// Folds the name in byte by byte, so equal names give equal hashes on every call, which the probes
// in Add and MayBeTaken depend on.
uint32_t NAMESEEN::Hash(const std::string& name)
{
    // FNV-1a; 0 marks a free slot.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    // A name whose hash comes out as 0 shares 1 instead, which costs at most a needless look-up.
    return hash ? hash : 1;
}

// Linear probing over the slots: starting at the hash's own slot, it steps on until it meets the
// same hash, already noted, or a free slot to fill.
void NAMESEEN::Add(const std::string& name)
{
    if (!known_)
        return;
    // Tested before the probe, so at the limit even a name already noted makes the set give up.
    if (count_ >= MaxNames) {
        Forget();
        return;
    }
    // At most half full: a probe ends soon at a free slot.
    if (2 * (count_ + 1) > slots_.size()) {
        // With 1024 slots, 512 hashes fit; the next gives 2 * 513 = 1026 and doubles the table to
        // 2048. Each hash must be placed anew, since its slot depends on the table size.
        std::vector<uint32_t> old(2 * slots_.size(), 0);
        old.swap(slots_);
        count_ = 0;
        for (uint32_t hash : old) {
            if (!hash)
                continue;
            // The mask stands in for a modulo only while the size is a power of two, which 1024
            // and its doublings are.
            size_t at = hash & (slots_.size() - 1);
            while (slots_[at])
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = hash;
            ++count_;
        }
    }
    const uint32_t hash = Hash(name);
    size_t at = hash & (slots_.size() - 1);
    while (slots_[at]) {
        if (slots_[at] == hash)
            return;
        at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = hash;
    ++count_;
}

bool NAMESEEN::MayBeTaken(const std::string& name) const
{
    if (!known_)
        return true;
    const uint32_t hash = Hash(name);
    // A free slot ends the search as proof of absence, because single hashes are never removed
    // from a chain.
    for (size_t at = hash & (slots_.size() - 1); slots_[at]; at = (at + 1) & (slots_.size() - 1))
        if (slots_[at] == hash)
            return true;
    return false;
}

HELDFOLDER::~HELDFOLDER()
{
    if (handle_)
        CloseOutputFolder(handle_);
}

HELDFOLDER& HELDFOLDER::operator=(HELDFOLDER&& other) noexcept
{
    if (this != &other) {
        // Swapped rather than moved, so that the folder held here until now is closed by other's
        // destructor and no handle is closed twice.
        std::swap(handle_, other.handle_);
        path_ = std::move(other.path_);
        absolute_ = std::move(other.absolute_);
        heldAt_ = std::move(other.heldAt_);
        lastWritten_ = std::move(other.lastWritten_);
        seen_ = std::move(other.seen_);
        error_ = other.error_;
    }
    return *this;
}

bool HELDFOLDER::Open(const std::string& folder, bool learn)
{
    if (handle_)
        CloseOutputFolder(handle_);
    path_ = folder;
    // Resolved now, so a later change of the current folder does not matter. Whereabouts appends
    // names to it directly, so it has to end in a '/'.
    absolute_ = folder.empty() ? JoinPath(CurrentDirectory(), "") : AbsolutePath(folder);
    handle_ = OpenOutputFolder(folder.c_str());
    // A failure that leaves errno at 0 still gets a non-zero error.
    error_ = handle_ ? 0 : errno ? errno : ENOENT;
    heldAt_.clear();
    lastWritten_.clear();
    char at[4096];
    if (handle_ && GetOutputFolderPath(handle_, at, sizeof at))
        heldAt_ = at;
    seen_.Forget();
    if (handle_ && learn) {
        seen_.Start();
        auto add = [](LPCSTR name, void* seen) -> BOOL {
            static_cast<NAMESEEN*>(seen)->Add(name);
            return static_cast<NAMESEEN*>(seen)->Known();
        };
        // After an incomplete listing, a missing name would wrongly count as free, so the whole
        // set is dropped.
        if (!EnumOutputFolder(handle_, add, &seen_))
            seen_.Forget();
    }
    // The calls since the open may have changed errno, and Aim's callers read it after a failure.
    errno = error_;
    return handle_ != nullptr;
}

std::string HELDFOLDER::Whereabouts(const std::string& name, bool* moved) const
{
    *moved = false;
    char now[4096];
    if (handle_ && !heldAt_.empty() && GetOutputFolderPath(handle_, now, sizeof now) && heldAt_ != now) {
        *moved = true;
        return JoinPath(now, name);
    }
    // Also the answer when the folder's present place cannot be learned; *moved then stays false.
    return absolute_ + name;
}

bool OUTPUTPLACE::Aim(const std::string& path)
{
    const std::string folder = FolderOf(path);
    name_ = path.substr(folder.size());
    // Compared as text: another spelling of the job's folder counts as elsewhere and is opened
    // separately.
    elsewhere_ = !job_ || folder != job_->Path();
    // A folder already held for an earlier path is kept. It is opened without learn, so Look
    // always asks the file system there.
    if (elsewhere_ && (!other_.IsOpen() || other_.Path() != folder) && !other_.Open(folder))
        return false;
    if (!Held()->IsOpen()) {
        // Only the job's own folder can be unopened here; the error kept from its Open becomes the
        // errno.
        errno = Held()->Error();
        return false;
    }
    return true;
}

bool OUTPUTPLACE::Look(struct stat* info, bool follow) const
{
    if (!Held()->IsOpen()) {
        errno = Held()->Error() ? Held()->Error() : EBADF;
        return false;
    }
    // What the job learned of its folder spares the look-up of a name that
    // was free; one taken since is met when the file is published.
    if (!follow && !Held()->Seen().MayBeTaken(name_)) {
        errno = ENOENT;
        return false;
    }
    return GetOutputNameInfo(Folder(), name_.c_str(), follow, info) != FALSE;
}
