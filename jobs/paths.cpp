// The current directory, and paths made absolute under it.
#include "jobs/paths.h"

#include <cstdlib>
#include <unistd.h>

std::string CurrentDirectory()
{
    char* path = getcwd(nullptr, 0);
    if (!path)
        return std::string();
    std::string text = path;
    std::free(path);
    return text;
}

std::string AbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    return JoinPath(CurrentDirectory(), path);
}
