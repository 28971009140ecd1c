// Files of the decoder's own in the temporary folder.
#include "jobs/tempfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : "/tmp";
}

int CreateTemporaryFile(const char* stem, std::string* path)
{
    *path = TemporaryFolder() + "/" + stem + "-XXXXXX";
    return mkostemp(path->data(), O_CLOEXEC);
}

int WriteWhole(int fd, const char* data, size_t count)
{
    while (count > 0) {
        const ssize_t done = write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return done < 0 ? errno : ENOSPC;
        data += done;
        count -= static_cast<size_t>(done);
    }
    return 0;
}
