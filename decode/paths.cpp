// Splitting and joining local paths, and the current directory.
#include "decode/paths.h"

#include <cstdlib>
#include <unistd.h>

// Splits and joins paths as plain text, with '/' as the one separator; only the current directory
// is asked of the system. FolderOf keeps its trailing slash, so a name can be appended directly.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LeafOf(const std::string& path)
{
    // Trailing slashes are skipped first: "a/b//" gives "b", and "/" gives an empty name.
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string();
    size_t slash = path.rfind('/', end);
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string PickerFolder(const std::string& folder)
{
    // The root "/" keeps its slash; without it the folder would be empty.
    if (folder.size() > 1 && folder.back() == '/')
        return folder.substr(0, folder.size() - 1);
    return folder;
}

std::string CurrentDirectory()
{
    // With a null buffer getcwd allocates the result, which is freed here after copying.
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
    // If the current directory is unavailable, the path comes back still relative.
    return JoinPath(CurrentDirectory(), path);
}
