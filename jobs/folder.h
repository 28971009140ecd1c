// The folders a job's outputs go to, held open: the job's own from its start,
// and one the user chose for an output while the job ran.
#pragma once
#include <string>
#include <utility>
#include <sys/stat.h>

#include "platform/winapi.h"

// A folder held for outputs, and the path it was named by.
class HELDFOLDER {
public:
    HELDFOLDER() = default;
    HELDFOLDER(HELDFOLDER&& other) noexcept { *this = std::move(other); }
    HELDFOLDER& operator=(HELDFOLDER&& other) noexcept;
    ~HELDFOLDER();

    // Holds folder (a path up to and with its last '/', "" for the current
    // folder); false when it cannot be opened, its errno kept as Error().
    bool Open(const std::string& folder);
    bool IsOpen() const { return handle_ != nullptr; }
    HFOLDER Handle() const { return handle_; }
    const std::string& Path() const { return path_; }
    int Error() const { return error_; }
    // Where a file named name in it is now, as an absolute path, with
    // *moved set when the folder is no longer where it was when opened.
    std::string Whereabouts(const std::string& name, bool* moved) const;
    // The last file published in it, by its name there.
    void NoteWritten(const std::string& name) { lastWritten_ = name; }
    const std::string& LastWritten() const { return lastWritten_; }

private:
    HFOLDER handle_ = nullptr;
    std::string path_;
    std::string heldAt_;  // where the folder was when it was opened
    std::string lastWritten_;
    int error_ = 0;
};

// Where one output goes: a folder held and the name in it. A path outside
// the job's folder (a picker's choice) holds its own folder, opened then.
class OUTPUTPLACE {
public:
    // The job's folder, which outlives the place.
    void SetJobFolder(HELDFOLDER* job) { job_ = job; }
    // Points the place at path; false (errno) when its folder cannot be held.
    bool Aim(const std::string& path);
    const HELDFOLDER* Held() const { return elsewhere_ || !job_ ? &other_ : job_; }
    HELDFOLDER* Held() { return elsewhere_ || !job_ ? &other_ : job_; }
    // Aimed at a folder of its own rather than the job's.
    bool Elsewhere() const { return elsewhere_ || !job_; }
    HFOLDER Folder() const { return Held()->Handle(); }
    const std::string& Name() const { return name_; }
    // What is under the name, not through a link unless follow: true with
    // *info, false with errno.
    bool Look(struct stat* info, bool follow = false) const;

private:
    HELDFOLDER* job_ = nullptr;
    HELDFOLDER other_;
    bool elsewhere_ = false;
    std::string name_;
};
