// The folders a job's outputs go to, held open.
#include "jobs/folder.h"

#include <cerrno>

#include "core/paths.h"
#include "jobs/paths.h"

HELDFOLDER::~HELDFOLDER()
{
    if (handle_)
        CloseOutputFolder(handle_);
}

HELDFOLDER& HELDFOLDER::operator=(HELDFOLDER&& other) noexcept
{
    if (this != &other) {
        std::swap(handle_, other.handle_);
        path_ = std::move(other.path_);
        heldAt_ = std::move(other.heldAt_);
        lastWritten_ = std::move(other.lastWritten_);
        error_ = other.error_;
    }
    return *this;
}

bool HELDFOLDER::Open(const std::string& folder)
{
    if (handle_)
        CloseOutputFolder(handle_);
    path_ = folder;
    handle_ = OpenOutputFolder(folder.c_str());
    error_ = handle_ ? 0 : errno ? errno : ENOENT;
    heldAt_.clear();
    lastWritten_.clear();
    char at[4096];
    if (handle_ && GetOutputFolderPath(handle_, at, sizeof at))
        heldAt_ = at;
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
    return AbsolutePath(path_ + name);
}

bool OUTPUTPLACE::Aim(const std::string& path)
{
    const std::string folder = FolderOf(path);
    name_ = path.substr(folder.size());
    elsewhere_ = !job_ || folder != job_->Path();
    if (elsewhere_ && (!other_.IsOpen() || other_.Path() != folder) && !other_.Open(folder))
        return false;
    if (!Held()->IsOpen()) {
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
    return GetOutputNameInfo(Folder(), name_.c_str(), follow, info) != FALSE;
}
