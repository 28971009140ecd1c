// The folders a job's outputs go to, held open: the job's own from its start,
// and one the user chose for an output while the job ran.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

#include "platform/winapi.h"

// The names a job knows may be taken in its folder: those there when the
// job began and those it published since, as hashes of 32 bits (a name
// that shares a hash is only looked up in vain). Past MaxNames it knows
// nothing and every name may be taken, so that its memory stays small.
class NAMESEEN {
public:
    static constexpr size_t MaxNames = 1 << 18;
    void Forget() { known_ = false; slots_.clear(); count_ = 0; }
    void Start() { Forget(); known_ = true; slots_.assign(1024, 0); }
    void Add(const std::string& name);
    // False only when the name surely was not there when the job began and
    // the job did not publish it.
    bool MayBeTaken(const std::string& name) const;
    bool Known() const { return known_; }

private:
    static uint32_t Hash(const std::string& name);
    bool known_ = false;
    std::vector<uint32_t> slots_;  // 0 is a free slot
    size_t count_ = 0;
};

// A folder held for outputs, and the path it was named by.
class HELDFOLDER {
public:
    HELDFOLDER() = default;
    HELDFOLDER(HELDFOLDER&& other) noexcept { *this = std::move(other); }
    HELDFOLDER& operator=(HELDFOLDER&& other) noexcept;
    ~HELDFOLDER();

    // Holds folder (a path up to and with its last '/', "" for the current
    // folder); false when it cannot be opened, its errno kept as Error().
    // With learn, the names in it are read once, so that a name that was
    // not there needs no look-up (Seen()).
    bool Open(const std::string& folder, bool learn = false);
    bool IsOpen() const { return handle_ != nullptr; }
    HFOLDER Handle() const { return handle_; }
    const std::string& Path() const { return path_; }
    // Path() made absolute when the folder was opened.
    const std::string& Absolute() const { return absolute_; }
    int Error() const { return error_; }
    // Where a file named name in it is now, as an absolute path, with
    // *moved set when the folder is no longer where it was when opened.
    std::string Whereabouts(const std::string& name, bool* moved) const;
    // The last file published in it, by its name there.
    void NoteWritten(const std::string& name)
    {
        lastWritten_ = name;
        seen_.Add(name);
    }
    // A name found taken by someone else.
    void NoteTaken(const std::string& name) { seen_.Add(name); }
    const NAMESEEN& Seen() const { return seen_; }
    const std::string& LastWritten() const { return lastWritten_; }

private:
    HFOLDER handle_ = nullptr;
    std::string path_;
    std::string absolute_;
    std::string heldAt_;  // where the folder was when it was opened
    std::string lastWritten_;
    NAMESEEN seen_;
    int error_ = 0;
};

// Where one output goes: a folder held and the name in it. A path outside
// the job's folder (a picker's choice) holds its own folder, opened then.
class OUTPUTPLACE {
public:
    // The job's folder, kept as long as the place is (a file may be
    // published after the job that opened it has moved on).
    void SetJobFolder(std::shared_ptr<HELDFOLDER> job) { job_ = std::move(job); }
    // Points the place at path; false (errno) when its folder cannot be held.
    bool Aim(const std::string& path);
    const HELDFOLDER* Held() const { return elsewhere_ || !job_ ? &other_ : job_.get(); }
    HELDFOLDER* Held() { return elsewhere_ || !job_ ? &other_ : job_.get(); }
    // Aimed at a folder of its own rather than the job's.
    bool Elsewhere() const { return elsewhere_ || !job_; }
    HFOLDER Folder() const { return Held()->Handle(); }
    const std::string& Name() const { return name_; }
    // What is under the name, not through a link unless follow: true with
    // *info, false with errno.
    bool Look(struct stat* info, bool follow = false) const;

private:
    std::shared_ptr<HELDFOLDER> job_;
    HELDFOLDER other_;
    bool elsewhere_ = false;
    std::string name_;
};
